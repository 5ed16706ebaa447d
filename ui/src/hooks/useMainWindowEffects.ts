// What the main window runs each time it is shown, and keeps running while it is: the icon
// service's address, content protection when the preference asks for it (a refusal goes back to
// the caller), whether the tour is still to be shown, the stored
// quick-access shortcut registered again, the team categories (again on every focus of the
// window, and when a pass says another writer moved the account's stamp, which a change of
// its teams moves too: an idle period reads nothing), and the health badge each time the vault's content was read again, with the one
// security notification. All of it fails silently: a failure leaves what was there.

import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api";
import { afterFirstPaint } from "../first-frame";
import { DEFAULT_SHORTCUTS, type AppShortcuts } from "../shortcuts";
import type { Entry, HealthReport, TeamCategory } from "../types";
import { notifySystem } from "./systemDialogs";
import { useAppEvent } from "./useAppEvent";
import { isPageShown } from "./usePageShown";

/** The application event the native side sends after a pass that ran because another writer
 *  moved the account's revision stamp. */
export const ACCOUNT_CHANGED_EVENT = "account-changed";

/** Weak, old and reused passwords, each entry counted once among the reused; breaches do not count. */
export function healthProblemCount(report: HealthReport): number {
  return report.weak_ids.length + report.old_ids.length + new Set(report.reused_groups.flat()).size;
}

/** The same categories, in the same order, with the same names and keys. */
export function sameTeams(a: readonly TeamCategory[], b: readonly TeamCategory[]): boolean {
  return a.length === b.length && a.every((c, i) => c.id === b[i].id && c.name === b[i].name && c.enc_key === b[i].enc_key);
}

type Inputs = {
  entries: Entry[];
  /** The vault's `contentRevision`: the health report covers the whole vault, so a search or
   *  another category, which only narrow the list, never ask for it again. */
  contentRevision: number;
  passwordMaxAge: number;
  screenProtection: boolean;
  /** Called with the desktop's text when the screen protection asked for at opening is refused. */
  onScreenProtectionRefused: (refusal: string) => void;
  shortcuts: AppShortcuts;
};

export function useMainWindowEffects({ entries, contentRevision, passwordMaxAge, screenProtection, onScreenProtectionRefused, shortcuts }: Inputs) {
  const { t } = useTranslation();
  const [teamCategories, setTeamCategories] = useState<TeamCategory[]>([]);
  const [healthBadgeCount, setHealthBadgeCount] = useState(0);
  const [showTour, setShowTour] = useState(false);
  const [faviconBase, setFaviconBase] = useState("");
  const notified = useRef(false);
  const firstValues = useRef({ screenProtection, quickAccess: shortcuts.quickAccess, onScreenProtectionRefused });
  const hasEntries = useRef(false);
  hasEntries.current = entries.length > 0;
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  /** The memberships as the backend answers them; the list is replaced only when they changed, so
   *  that what is drawn from it (the team search's reads of every team) does not start again. A
   *  read asked for while one is on its way waits for that one (a focus and an event together). */
  const teamRead = useRef<Promise<void> | null>(null);
  const readTeams = useCallback(() => {
    teamRead.current ??= api
      .teamListCategories()
      .then(
        (list) => void (mounted.current && setTeamCategories((shown) => (sameTeams(shown, list) ? shown : list))),
        () => {},
      )
      .finally(() => (teamRead.current = null));
    return teamRead.current;
  }, []);

  useEffect(() => {
    let live = true;
    const { screenProtection: protect, quickAccess, onScreenProtectionRefused: refused } = firstValues.current;
    // The protection is asked at once: the first frame already shows the rows.
    if (protect) api.setContentProtection(true).catch((thrown) => live && refused(String(thrown)));
    // None of the rest is drawn in the window's first frame: asked only once that frame is on
    // screen, the requests and their replies' renders stay out of the tasks that draw it.
    afterFirstPaint(() => {
      if (!live) return;
      api.getFaviconServiceUrl().then((url) => live && setFaviconBase(url), () => {});
      api.getVaultSetting("tutorial_seen").then(
        (seen) => live && setShowTour(seen !== "true"),
        () => {},
      );
      if (quickAccess !== DEFAULT_SHORTCUTS.quickAccess) api.setQuickAccessShortcut(quickAccess).catch(() => {});
      void readTeams();
    });
    window.addEventListener("focus", readTeams);
    return () => {
      live = false;
      window.removeEventListener("focus", readTeams);
    };
  }, [readTeams]);
  // An invitation accepted in the browser, or a membership the owner ended, moves the account's
  // stamp and reaches the open window without a focus; a hidden window reads it at its focus.
  useAppEvent(ACCOUNT_CHANGED_EVENT, () => {
    if (isPageShown()) void readTeams();
  });

  useEffect(() => {
    if (!hasEntries.current) return;
    let live = true;
    // The report reads every password natively: not while the window draws its first frame.
    afterFirstPaint(() => live && void api.vaultHealth(passwordMaxAge).then(
      (report) => {
        if (!live) return;
        const count = healthProblemCount(report);
        setHealthBadgeCount(count);
        const first = !notified.current;
        notified.current = true;
        if (first && count > 0) void notifySystem(t("mainWindow.securityAlert"), t("mainWindow.securityAlertBody", { count }));
      },
      () => {},
    ));
    return () => {
      live = false;
    };
  }, [contentRevision, passwordMaxAge, t]);

  const finishTour = () => {
    setShowTour(false);
    api.setVaultSetting("tutorial_seen", "true").catch(() => {});
  };

  return { teamCategories, setTeamCategories, readTeams, healthBadgeCount, showTour, setShowTour, finishTour, faviconBase };
}
