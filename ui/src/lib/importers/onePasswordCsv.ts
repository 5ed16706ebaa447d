// A 1Password CSV export. Its columns are found by name in the header (any order, any letter
// case): title (else name), username (else email), password, url (else website), notes.

import { readCsvTable } from "./csvTable";
import { entry, UNTITLED, withTitles, type ImportParse } from "./importResult";

const KNOWN_COLUMNS = ["title", "name", "username", "email", "password", "url", "website", "notes"];
export const ONE_PASSWORD_CATEGORY = "Importado 1Password";

export function parse1PasswordCsv(text: string): ImportParse {
  const table = readCsvTable(text);
  if (!table.ok) return table;
  const { header } = table;
  // A header naming none of the columns is some other file, not an export with no usable column.
  if (!header.some((name) => KNOWN_COLUMNS.includes(name))) return { ok: false, problem: "wrongHeader" };
  const column = (...names: string[]) => {
    for (const name of names) {
      const at = header.indexOf(name);
      if (at >= 0) return at;
    }
    return -1;
  };
  const title = column("title", "name");
  const username = column("username", "email");
  const password = column("password");
  const url = column("url", "website");
  const notes = column("notes");
  const at = (row: string[], index: number, fallback = "") => (index >= 0 && index < row.length ? row[index] : fallback);
  const entries = table.rows.map((row) =>
    entry({
      title: at(row, title, UNTITLED),
      username: at(row, username),
      password: at(row, password),
      url: at(row, url),
      notes: at(row, notes),
      category: ONE_PASSWORD_CATEGORY,
    }),
  );
  return withTitles(entries);
}
