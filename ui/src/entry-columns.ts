// The main list crosses into the page as columns, each member's name once with its values for
// every entry: about two thirds of the text of one object per entry, and quicker to parse, since
// each column is a list of values of one kind. Here it becomes the list of entry objects again,
// the members in the order the columns come in (the order of the objects the native side writes),
// so callers see exactly what a list of objects would have given them.

import type { Entry } from "./types";

/** The list as the native side answers a request for columns. */
export type EntryColumns = { columns: Record<string, unknown[]> };

/** The entry objects `wire` stands for. A list of objects (what an older native side or a stand-in
 *  answers) comes back as it is; anything that is neither is handed on unchanged too, so that a
 *  caller sees the same value it would have seen without the columns. */
export function entriesFromWire(wire: EntryColumns | Entry[]): Entry[] {
  if (wire === null || typeof wire !== "object" || Array.isArray(wire) || !isColumns(wire.columns)) return wire as Entry[];
  const names = Object.keys(wire.columns);
  const columns = names.map((name) => wire.columns[name]);
  const count = columns.length === 0 ? 0 : columns[0].length;
  const entries = new Array<Entry>(count);
  for (let i = 0; i < count; i++) {
    const entry: Record<string, unknown> = {};
    for (let m = 0; m < names.length; m++) entry[names[m]] = columns[m][i];
    entries[i] = entry as Entry;
  }
  return entries;
}

function isColumns(value: unknown): value is Record<string, unknown[]> {
  return value !== null && typeof value === "object" && Object.values(value).every(Array.isArray);
}
