// The vault application's update check: once, a few seconds after the page starts, unless the
// program runs as a packaged install (whose store updates it). The native updater adds the
// feed's check token itself, so the page sends no header of its own. Every failure of the check
// is silent.
//
// An update found is offered only in the open vault, once the person has not typed for a few
// seconds: a prompt over the sign-in, a second-factor code or the unlock would stand between
// them and a step that may expire (a code), and one that appears under the fingers takes a
// keystroke meant for something else. Leaving the vault hides it until the vault is open again.
//
// "Later" hides the prompt for the run and holds that version for a day: it is not offered at the
// starts within that day (a prompt at every start is worse than none), and comes back after it,
// so that a security release is never put off for good; a newer version is offered at once.

import { useCallback, useEffect, useRef, useState } from "react";
import { shellCommands } from "../api";
import { checkForUpdate, type Update } from "../platform";

export const UPDATE_CHECK_DELAY_MS = 3000;
/** How long the person must not have typed before the prompt shows. */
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

/** `open`: the person is in the open vault with nothing of its own in front (the prompt may show). */
export function useUpdatePrompt(open: boolean): UpdatePrompt {
  const [found, setFound] = useState<Update | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [quiet, setQuiet] = useState(false);
  const lastKey = useRef(0);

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

  // Typing anywhere in the page, before the vault opened included (the master password), counts.
  const waiting = open && found !== null && !dismissed && !quiet;
  useEffect(() => {
    if (!open) setQuiet(false);
  }, [open]);
  useEffect(() => {
    const onKey = () => (lastKey.current = Date.now());
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  useEffect(() => {
    if (!waiting) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const wait = () => {
      const left = lastKey.current + UPDATE_QUIET_MS - Date.now();
      if (left <= 0) setQuiet(true);
      else timer = setTimeout(wait, left);
    };
    wait();
    return () => clearTimeout(timer);
  }, [waiting]);

  const dismiss = useCallback(() => {
    setDismissed(true);
    if (found) localStorage.setItem(UPDATE_LATER_KEY, JSON.stringify({ version: found.version, at: Date.now() }));
  }, [found]);
  return { update: open && quiet && !dismissed ? found : null, dismiss };
}
