// Adding parsed entries to the local vault (one batch) or to a team category (one at a time: an
// entry the backend refuses is skipped and not counted; the rest go on).

import { api } from "../../api";
import type { ParsedEntry } from "../../lib/importers";

/** One batch, written by the vault in one transaction: all of them or, when the vault cannot
 *  write, none (the failure is thrown for the panel to show). */
export async function importEntriesLocally(entries: ParsedEntry[]): Promise<number> {
  if (entries.length === 0) return 0;
  return api.importEntries(JSON.stringify(entries));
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
