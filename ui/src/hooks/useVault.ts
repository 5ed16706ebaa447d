// useVault: the vault application's state, composed of its three owners, for the screens and
// the main window:
//   useSession  which screen is shown, the account, sign-in, lock and idle lock (useSession.ts)
//   useEntries  the decrypted lists, search, revision and every change of entries (useEntries.ts)
//   useProfile  display name, avatar and the idle lock's minutes (useProfile.ts)
// Each owner's header states its state, actions and invariants. The session opens the vault's
// contents after a sign-in or unlock and forgets them with every lock and sign-out; the entries
// answer the application events only while the session shows the open vault.

import { useMemo, useRef } from "react";
import { useEntries } from "./useEntries";
import { useProfile } from "./useProfile";
import { useSession, type VaultContents } from "./useSession";

export { inDisplayOrder, SYNC_STATUS_EVENT, type SortOrder } from "./useEntries";
export { idleLockDelayMs, idleLockEnabled, LONGEST_TIMER_MS } from "./useIdleLock";
export { SESSION_EXPIRED_TEXT, SESSION_PROBE_MS, type OAuthInfo, type VaultScreen } from "./useSession";

// The list view's row height (its split view draws taller rows, so fewer of them fit) and a few
// rows more, so that a window made a little taller meanwhile is still full.
const LIST_ROW_PX = 40;
const MARGIN_ROWS = 4;

/** The rows the opened vault's list draws at once in a window as tall as this one. */
export function rowsThatFit(innerHeight: number = window.innerHeight): number {
  return Math.ceil(Math.max(innerHeight, 0) / LIST_ROW_PX) + MARGIN_ROWS;
}
const firstScreenRows = () => rowsThatFit();

export function useVault(options: { onProbed?: () => void } = {}) {
  const profile = useProfile();
  // The session reaches the entries' owner through this ref: it is made after the session,
  // whose screen tells it when to listen.
  const contents = useRef<VaultContents | null>(null);
  const session = useSession({ onProbed: options.onProbed, profile, contents });
  const entries = useEntries({ isShown: session.isVaultShown, setError: session.setError, firstScreenRows });
  contents.current = entries;
  return useMemo(() => ({ ...session, ...profile, ...entries }), [session, profile, entries]);
}

export type VaultState = ReturnType<typeof useVault>;
