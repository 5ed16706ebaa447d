// Adding parsed entries one at a time, to the local vault or to a team category. An entry the
// vault or the backend refuses is skipped and not counted; the rest go on.

import { api } from "../../api";
import type { ParsedEntry } from "../../lib/importers";

export async function importEntriesLocally(entries: ParsedEntry[]): Promise<number> {
  let added = 0;
  for (const entry of entries) {
    try {
      await api.addEntry(entry);
      added++;
    } catch {
      /* skipped */
    }
  }
  return added;
}

/** Team entries carry no category, type, tags or custom fields. */
export async function importEntriesToTeam(entries: ParsedEntry[], categoryId: string, encKey: string): Promise<number> {
  let added = 0;
  for (const e of entries) {
    try {
      await api.teamAddEntry(categoryId, encKey, e.title, e.username, e.password, e.url, e.notes, e.totp_secret);
      added++;
    } catch {
      /* skipped */
    }
  }
  return added;
}
