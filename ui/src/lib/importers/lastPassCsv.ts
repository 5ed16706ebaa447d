// A LastPass CSV export, read by position: url, username, password, totp, extra (notes), name,
// grouping (folder). Its header begins with "url".

import { field, readCsvTable } from "./csvTable";
import { entry, UNTITLED, withTitles, type ImportParse } from "./importResult";

export const LAST_PASS_CATEGORY = "Importado LastPass";

export function parseLastPassCsv(text: string): ImportParse {
  const table = readCsvTable(text);
  if (!table.ok) return table;
  if (table.header[0] !== "url") return { ok: false, problem: "wrongHeader" };
  const entries = table.rows.map((row) => {
    const folder = field(row, 7) ?? "";
    return entry({
      title: field(row, 6) ?? field(row, 1) ?? UNTITLED,
      username: field(row, 2) ?? "",
      password: field(row, 3) ?? "",
      url: field(row, 1) ?? "",
      notes: field(row, 5) ?? "",
      category: folder !== "" ? folder : LAST_PASS_CATEGORY,
      totp_secret: field(row, 4) ?? "",
    });
  });
  return { ok: true, entries: withTitles(entries) };
}
