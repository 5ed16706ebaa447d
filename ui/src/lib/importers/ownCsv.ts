// The program's own CSV export ("title,username,password,url,notes,category,type,tags"), read in
// the front end for imports into a team category and checked before the native import reads it.

import { field, readCsvTable } from "./csvTable";
import { entry, UNTITLED, withTitles, type ImportParse } from "./importResult";

/** The columns a file must begin with to be taken for one of ours (the native import needs six). */
const REQUIRED_COLUMNS = ["title", "username", "password", "url", "notes", "category"];
const ENTRY_TYPES = new Set(["password", "note", "card", "identity"]);

export function parseOwnCsv(text: string): ImportParse {
  const table = readCsvTable(text);
  if (!table.ok) return table;
  if (!REQUIRED_COLUMNS.every((name, i) => table.header[i] === name)) return { ok: false, problem: "wrongHeader" };
  const entries = table.rows.map((row) => {
    const type = (field(row, 7) ?? "").toLowerCase();
    return entry({
      title: field(row, 1) ?? UNTITLED,
      username: field(row, 2) ?? "",
      password: field(row, 3) ?? "",
      url: field(row, 4) ?? "",
      notes: field(row, 5) ?? "",
      category: field(row, 6) ?? "",
      entry_type: ENTRY_TYPES.has(type) ? type : "password",
      tags: field(row, 8) ?? "",
    });
  });
  return { ok: true, entries: withTitles(entries) };
}
