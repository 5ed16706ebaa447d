// The vault application's update check: once, a few seconds after the page starts, unless the
// program runs as a packaged install (whose store updates it). The native updater adds the
// feed's check token itself, so the page sends no header of its own. Every failure of the check
// is silent. "Later" hides the prompt and is remembered for the version offered: the same version
// is not offered again at the next start (a prompt over the sign-in at every start and unlock is
// worse than none), while a newer one is.

import { useCallback, useEffect, useState } from "react";
import { shellCommands } from "../api";
import { checkForUpdate, type Update } from "../platform";

export const UPDATE_CHECK_DELAY_MS = 3000;
/** Local storage: the version the user last answered "later" to. */
export const UPDATE_LATER_KEY = "update_later_version";

export type UpdatePrompt = {
  /** The offered update while the prompt should show; null otherwise. */
  update: Update | null;
  dismiss: () => void;
};

export function useUpdatePrompt(): UpdatePrompt {
  const [update, setUpdate] = useState<Update | null>(null);
  const [dismissed, setDismissed] = useState(false);

  useEffect(() => {
    let active = true;
    const timer = setTimeout(async () => {
      const packaged = await shellCommands.isMsixPackage().catch(() => false);
      if (packaged || !active) return;
      const found = await checkForUpdate().catch(() => null);
      if (active && found && found.version !== localStorage.getItem(UPDATE_LATER_KEY)) setUpdate(found);
    }, UPDATE_CHECK_DELAY_MS);
    return () => {
      active = false;
      clearTimeout(timer);
    };
  }, []);

  const dismiss = useCallback(() => {
    setDismissed(true);
    if (update) localStorage.setItem(UPDATE_LATER_KEY, update.version);
  }, [update]);
  return { update: dismissed ? null : update, dismiss };
}
