// The main list crosses into the page as columns, each member's name once with its values for
// every entry: about two thirds of the text of one object per entry, and quicker to parse, since
// each column is a list of values of one kind. Here it becomes the list of entry objects again,
// the members in the order the columns come in (the order of the objects the native side writes),
// so callers see exactly what a list of objects would have given them.

import type { Entry } from "../types";

/** The list as the native side answers a request for columns. */
export type EntryColumns = { columns: Record<string, unknown[]> };

/** The members of an entry in the order the native side writes them. */
const ENTRY_MEMBERS = [
  "id", "title", "username", "password_enc", "url", "notes", "category", "created_at", "updated_at", "cloud_id",
  "client_updated_at", "is_deleted", "synced_at", "is_favorite", "entry_type", "has_totp", "custom_fields", "tags",
  "last_used_at", "unreadable",
] as const;

/** The entry objects `wire` stands for. A list of objects (what an older native side or a stand-in
 *  answers) comes back as it is; anything that is neither is handed on unchanged too, so that a
 *  caller sees the same value it would have seen without the columns. */
export function entriesFromWire(wire: EntryColumns | Entry[]): Entry[] {
  if (wire === null || typeof wire !== "object" || Array.isArray(wire) || !isColumns(wire.columns)) return wire as Entry[];
  const names = Object.keys(wire.columns);
  const columns = names.map((name) => wire.columns[name]);
  const count = columns.length === 0 ? 0 : columns[0].length;
  const known = names.length === ENTRY_MEMBERS.length && names.every((name, i) => name === ENTRY_MEMBERS[i]);
  return known ? knownEntries(columns, count) : anyEntries(names, columns, count);
}

/** The columns of exactly the known members, in their order. Each object is written as one literal,
 *  which the page's script engine builds about three times as fast as an object grown member by
 *  member (it runs without its compilers in the program). */
function knownEntries(columns: unknown[][], count: number): Entry[] {
  const [id, title, username, password_enc, url, notes, category, created_at, updated_at, cloud_id,
    client_updated_at, is_deleted, synced_at, is_favorite, entry_type, has_totp, custom_fields, tags,
    last_used_at, unreadable] = columns as never as Array<Array<never>>;
  const entries = new Array<Entry>(count);
  for (let i = 0; i < count; i++) {
    entries[i] = {
      id: id[i], title: title[i], username: username[i], password_enc: password_enc[i], url: url[i],
      notes: notes[i], category: category[i], created_at: created_at[i], updated_at: updated_at[i],
      cloud_id: cloud_id[i], client_updated_at: client_updated_at[i], is_deleted: is_deleted[i],
      synced_at: synced_at[i], is_favorite: is_favorite[i], entry_type: entry_type[i], has_totp: has_totp[i],
      custom_fields: custom_fields[i], tags: tags[i], last_used_at: last_used_at[i], unreadable: unreadable[i],
    };
  }
  return entries;
}

/** Any other set of columns, member by member. */
function anyEntries(names: string[], columns: unknown[][], count: number): Entry[] {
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
