// The program's own CSV export ("title,username,password,url,notes,category,type,tags"), read in
// the front end for imports into a team category and to tell, before the vault's own import reads
// the same text, what it will take and what it will leave. Both read it by one set of rules
// (ownCsvRows.ts): a record of fewer than six fields cannot be read; the seventh field makes a
// secure note only when it is exactly "note"; a record of empty fields holds no entry; nothing is
// trimmed and nothing else is dropped.

import { readOwnCsvRows } from "./ownCsvRows";
import { entry, skip, textProblem, type ImportParse, type ParsedEntry, type Skipped } from "./importResult";

/** The columns a file must begin with to be taken for one of ours (the import needs six). */
const REQUIRED_COLUMNS = ["title", "username", "password", "url", "notes", "category"];

export function parseOwnCsv(text: string): ImportParse {
  const problem = textProblem(text);
  if (problem) return { ok: false, problem };
  const header = text.replace(/^\uFEFF/, "").split("\n", 1)[0].replace(/\r$/, "").split(",");
  if (!REQUIRED_COLUMNS.every((name, i) => header[i]?.trim().toLowerCase() === name)) return { ok: false, problem: "wrongHeader" };
  const entries: ParsedEntry[] = [];
  const skipped: Skipped = {};
  for (const row of readOwnCsvRows(text)) {
    if (row.length < REQUIRED_COLUMNS.length) {
      skip(skipped, "unreadable");
      continue;
    }
    if (row.every((field) => field === "")) {
      skip(skipped, "empty");
      continue;
    }
    const [title, username, password, url, notes, category, type, tags] = row;
    entries.push(entry({ title, username, password, url, notes, category, entry_type: type === "note" ? "note" : "password", tags: tags ?? "" }));
  }
  return { ok: true, entries, skipped };
}
