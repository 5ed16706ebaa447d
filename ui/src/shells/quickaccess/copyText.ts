// What the quick-access window puts on the clipboard for an entry: a login's password, a card's
// number, an identity's identity number; a note or an entry without a stored secret gives nothing.

import type { Entry } from "../../types";

/** Whether the entry has something to copy (the ↵ hint and clicks depend on it). */
export function canCopy(entry: Pick<Entry, "entry_type" | "password_enc" | "unreadable">): boolean {
  // An entry that does not open under the vault's key has no secret to give.
  return entry.entry_type !== "note" && entry.password_enc !== "" && !entry.unreadable;
}

/** The text to copy out of the decrypted secret: for a card its `number`, for an identity its
 *  `id_number`; when that text is not JSON or lacks the member, the whole secret. */
export function copyTextOf(entryType: string, secret: string): string {
  const member = entryType === "card" ? "number" : entryType === "identity" ? "id_number" : null;
  if (member === null) return secret;
  try {
    const parsed: unknown = JSON.parse(secret);
    if (parsed && typeof parsed === "object" && !Array.isArray(parsed)) {
      const value = (parsed as Record<string, unknown>)[member];
      if (typeof value === "string") return value;
    }
  } catch {
    // not JSON: the whole secret
  }
  return secret;
}
