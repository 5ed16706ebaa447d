// Reads what the vault keeps of an edited entry apart from its row: the secret (password, note
// text, or card and identity data) and, for a login, the earlier passwords.

import { useEffect, useState } from "react";
import { api } from "../../api";
import type { Entry, PasswordHistoryItem, PasswordStrength } from "../../types";

/** "reading" until the read answered, "ready" after it did (and at once for a new entry), or the
 *  failure's text. Only a ready secret may be saved: saving before, or after a failed read, would
 *  send empty values and erase the stored password or card and identity data. */
export type SecretRead = "reading" | "ready" | { failed: string };

/** Owns the read's state and the login's history. The secret goes to `takeSecret` (with the
 *  entry's kind) and, for a login, its strength to `takeStrength`; answers that arrive after the
 *  dialog closed or the entry changed are dropped. */
export function useStoredSecret(
  entry: Entry | undefined,
  takeSecret: (kind: string, text: string) => void,
  takeStrength: (strength: PasswordStrength) => void,
): { secret: SecretRead; history: PasswordHistoryItem[] } {
  const [secret, setSecret] = useState<SecretRead>(entry !== undefined ? "reading" : "ready");
  const [history, setHistory] = useState<PasswordHistoryItem[]>([]);

  useEffect(() => {
    if (!entry) return;
    let live = true;
    api.getPassword(entry.id).then(
      (text) => {
        if (!live) return;
        takeSecret(entry.entry_type, text);
        if (entry.entry_type === "password") void api.passwordStrength(text).then((s) => live && takeStrength(s), () => {});
        setSecret("ready");
      },
      (error: unknown) => live && setSecret({ failed: String(error) }),
    );
    if (entry.entry_type === "password")
      api.getPasswordHistory(entry.id).then((h) => live && setHistory(h), () => {});
    return () => {
      live = false;
    };
    // The two receivers only set the dialog's state: only a new entry asks again.
  }, [entry]);

  return { secret, history };
}
