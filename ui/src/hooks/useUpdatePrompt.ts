// The vault application's update check: once, a few seconds after the page starts, unless the
// program runs as a packaged install (whose store updates it). The native updater adds the
// feed's check token itself, so the page sends no header of its own. Every failure of the check
// is silent.
//
// An update found is offered only in the open vault, once nothing of the person's own is in
// front of it and they have left keyboard and pointer alone for a few seconds: a prompt over the
// sign-in, a second-factor code or the unlock would stand between them and a step that may
// expire (a code); one over the entry dialog, a panel or the tour would cover work in progress;
// and one that appears under the fingers takes a keystroke or a click meant for something else.
// Once shown it stays until answered; leaving the vault hides it until the vault is open again.
//
// "Later" hides the prompt for the run and holds that version for a day: it is not offered at the
// starts within that day (a prompt at every start is worse than none), and comes back after it,
// so that a security release is never put off for good; a newer version is offered at once.

import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { shellCommands } from "../api";
import { openDialogCount, watchDialogs } from "../openDialogs";
import { checkForUpdate, type Update } from "../platform";

export const UPDATE_CHECK_DELAY_MS = 3000;
/** How long the person must have left keyboard and pointer alone before the prompt shows. */
export const UPDATE_QUIET_MS = 4000;
/** How long "later" holds the version it was given. */
export const UPDATE_LATER_HOLD_MS = 24 * 60 * 60 * 1000;
/** Local storage: the version the user last answered "later" to, and when, as JSON
 *  `{"version": "1.0.7", "at": <ms since the epoch>}`. */
export const UPDATE_LATER_KEY = "update_later_version";

export type UpdatePrompt = {
  /** The offered update while the prompt should show; null otherwise. */
  update: Update | null;
  dismiss: () => void;
};

/** Whether "later" still holds `version` at `now`; an unreadable record holds nothing. */
export function laterHolds(stored: string | null, version: string, now: number): boolean {
  try {
    const held = JSON.parse(stored ?? "null") as { version?: unknown; at?: unknown } | null;
    return held?.version === version && typeof held.at === "number" && now - held.at >= 0 && now - held.at < UPDATE_LATER_HOLD_MS;
  } catch {
    return false;
  }
}

/** `open`: the person is in the open vault with nothing of its own in front (the prompt may show
 *  there once no dialog, panel or tour is open). */
export function useUpdatePrompt(open: boolean): UpdatePrompt {
  const [found, setFound] = useState<Update | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [shown, setShown] = useState(false);
  const lastActivity = useRef(0);
  const covered = useSyncExternalStore(watchDialogs, openDialogCount) > 0;

  useEffect(() => {
    let active = true;
    const timer = setTimeout(async () => {
      const packaged = await shellCommands.isMsixPackage().catch(() => false);
      if (packaged || !active) return;
      const update = await checkForUpdate().catch(() => null);
      if (active && update && !laterHolds(localStorage.getItem(UPDATE_LATER_KEY), update.version, Date.now())) setFound(update);
    }, UPDATE_CHECK_DELAY_MS);
    return () => {
      active = false;
      clearTimeout(timer);
    };
  }, []);

  // Keys and clicks anywhere in the page count, before the vault opened included (the master
  // password), and so the key or click that closed the last dialog.
  useEffect(() => {
    const onActivity = () => (lastActivity.current = Date.now());
    window.addEventListener("keydown", onActivity, true);
    window.addEventListener("pointerdown", onActivity, true);
    return () => {
      window.removeEventListener("keydown", onActivity, true);
      window.removeEventListener("pointerdown", onActivity, true);
    };
  }, []);
  // The vault's opening counts too: what the main window opens at its start (the tour of a first
  // start, read from the vault a moment later) opens before the prompt could.
  useEffect(() => {
    if (open) lastActivity.current = Date.now();
    else setShown(false);
  }, [open]);
  const waiting = open && found !== null && !dismissed && !shown && !covered;
  useEffect(() => {
    if (!waiting) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const wait = () => {
      const left = lastActivity.current + UPDATE_QUIET_MS - Date.now();
      if (left <= 0) setShown(true);
      else timer = setTimeout(wait, left);
    };
    wait();
    return () => clearTimeout(timer);
  }, [waiting]);

  const dismiss = useCallback(() => {
    setDismissed(true);
    if (found) localStorage.setItem(UPDATE_LATER_KEY, JSON.stringify({ version: found.version, at: Date.now() }));
  }, [found]);
  return { update: open && shown && !dismissed ? found : null, dismiss };
}
