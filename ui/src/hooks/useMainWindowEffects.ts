// What the main window runs each time it is shown, and keeps running while it is: the icon
// service's address, content protection when the preference asks for it, whether the tour is still to be shown, the stored
// quick-access shortcut registered again, the team categories (again on every focus of the
// window), and the health badge each time the vault's content was read again, with the one
// security notification. All of it fails silently: a failure leaves what was there.

import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api";
import { DEFAULT_SHORTCUTS, type AppShortcuts } from "../shortcuts";
import type { Entry, HealthReport, TeamCategory } from "../types";
import { notifySystem } from "./systemDialogs";

/** Weak, old and reused passwords, each entry counted once among the reused; breaches do not count. */
export function healthProblemCount(report: HealthReport): number {
  return report.weak_ids.length + report.old_ids.length + new Set(report.reused_groups.flat()).size;
}

type Inputs = {
  entries: Entry[];
  /** The vault's `contentRevision`: the health report covers the whole vault, so a search or
   *  another category, which only narrow the list, never ask for it again. */
  contentRevision: number;
  passwordMaxAge: number;
  screenProtection: boolean;
  shortcuts: AppShortcuts;
};

export function useMainWindowEffects({ entries, contentRevision, passwordMaxAge, screenProtection, shortcuts }: Inputs) {
  const { t } = useTranslation();
  const [teamCategories, setTeamCategories] = useState<TeamCategory[]>([]);
  const [healthBadgeCount, setHealthBadgeCount] = useState(0);
  const [showTour, setShowTour] = useState(false);
  const [faviconBase, setFaviconBase] = useState("");
  const notified = useRef(false);
  const firstValues = useRef({ screenProtection, quickAccess: shortcuts.quickAccess });
  const hasEntries = useRef(false);
  hasEntries.current = entries.length > 0;

  useEffect(() => {
    let live = true;
    const { screenProtection: protect, quickAccess } = firstValues.current;
    api.getFaviconServiceUrl().then((url) => live && setFaviconBase(url), () => {});
    if (protect) api.setContentProtection(true).catch(() => {});
    api.getVaultSetting("tutorial_seen").then(
      (seen) => live && setShowTour(seen !== "true"),
      () => {},
    );
    if (quickAccess !== DEFAULT_SHORTCUTS.quickAccess) api.setQuickAccessShortcut(quickAccess).catch(() => {});
    const readTeams = () => api.teamListCategories().then((list) => live && setTeamCategories(list), () => {});
    void readTeams();
    window.addEventListener("focus", readTeams);
    return () => {
      live = false;
      window.removeEventListener("focus", readTeams);
    };
  }, []);

  useEffect(() => {
    if (!hasEntries.current) return;
    let live = true;
    api.vaultHealth(passwordMaxAge).then(
      (report) => {
        if (!live) return;
        const count = healthProblemCount(report);
        setHealthBadgeCount(count);
        const first = !notified.current;
        notified.current = true;
        if (first && count > 0) void notifySystem(t("mainWindow.securityAlert"), t("mainWindow.securityAlertBody", { count }));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [contentRevision, passwordMaxAge, t]);

  const finishTour = () => {
    setShowTour(false);
    api.setVaultSetting("tutorial_seen", "true").catch(() => {});
  };

  return { teamCategories, setTeamCategories, healthBadgeCount, showTour, setShowTour, finishTour, faviconBase };
}
