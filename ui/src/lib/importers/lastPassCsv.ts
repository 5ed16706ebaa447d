// A LastPass CSV export, read by the names in its header, so that the older export without the
// totp column and the newer one with it both map right: url, username, password, totp, extra
// (notes), name (title), grouping (folder). The favourite mark (fav "1") is not kept, and counted.

import { readCsvTable } from "./csvTable";
import { entry, skip, UNTITLED, withTitles, type ImportParse, type LeftOut } from "./importResult";

export const LAST_PASS_CATEGORY = "Importado LastPass";
const LAST_PASS_COLUMNS = ["url", "username", "password", "extra", "name"];

export function parseLastPassCsv(text: string): ImportParse {
  const table = readCsvTable(text);
  if (!table.ok) return table;
  const { header } = table;
  // Columns both versions of the export have; our own CSV, say, has neither "extra" nor "name".
  if (!LAST_PASS_COLUMNS.every((name) => header.includes(name))) return { ok: false, problem: "wrongHeader" };
  const at = (row: string[], name: string) => {
    const index = header.indexOf(name);
    return index >= 0 ? row[index] : undefined;
  };
  const leftOut: LeftOut = {};
  const entries = table.rows.map((row) => {
    const folder = at(row, "grouping") ?? "";
    const title = at(row, "name") ?? at(row, "url") ?? UNTITLED;
    if (at(row, "fav") === "1" && title.trim() !== "") skip(leftOut, "favorites");
    return entry({
      title,
      username: at(row, "username") ?? "",
      password: at(row, "password") ?? "",
      url: at(row, "url") ?? "",
      notes: at(row, "extra") ?? "",
      category: folder !== "" ? folder : LAST_PASS_CATEGORY,
      totp_secret: at(row, "totp") ?? "",
    });
  });
  const parsed = withTitles(entries);
  return parsed.ok ? { ...parsed, leftOut } : parsed;
}
