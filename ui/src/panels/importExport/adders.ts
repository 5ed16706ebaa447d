// Adding parsed entries to a team category, one at a time: an entry the backend refuses is
// skipped and not counted; the rest go on. (Entries for the local vault go through the owner of
// its lists, in one batch.)

import { api } from "../../api";
import type { ParsedEntry } from "../../lib/importers";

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
