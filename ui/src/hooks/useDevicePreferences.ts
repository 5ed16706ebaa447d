// The main window's four per-device preferences, kept in the web view's local storage: read once
// when the main window is shown, written only through the setters here. A new quick-access
// shortcut is registered natively; when that is refused the previous set comes back, in state
// and in storage, the previous global shortcut is registered again (the native side drops the
// old one before it tries the new one) and the refusal is shown. Screen protection the desktop
// refuses stays off and the refusal goes back to the caller; refused when the main window opens
// (`refuseScreenProtection`), it is turned off the same way and the refusal is kept for the
// security tab, so that it is told once instead of tried again at every opening.

import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { api } from "../api";
import { loadShortcuts, saveShortcuts, type AppShortcuts } from "../shortcuts";
import { CLIPBOARD_CLEAR_KEY, DEFAULT_CLIPBOARD_CLEAR_SEC } from "./clipboard";
import { alertDialog } from "./systemDialogs";

export { CLIPBOARD_CLEAR_KEY };
export const SCREEN_PROTECTION_KEY = "screen_protection";
export const PASSWORD_MAX_AGE_KEY = "password_max_age";

function readInt(key: string, fallback: number): number {
  const n = Number.parseInt(localStorage.getItem(key) ?? "", 10);
  return Number.isFinite(n) ? n : fallback;
}

export function useDevicePreferences() {
  const { t } = useTranslation();
  const [clipboardClearSec, setClipboardClearSec] = useState(() => readInt(CLIPBOARD_CLEAR_KEY, DEFAULT_CLIPBOARD_CLEAR_SEC));
  const [screenProtection, setScreenProtection] = useState(() => localStorage.getItem(SCREEN_PROTECTION_KEY) === "true");
  const [passwordMaxAge, setPasswordMaxAge] = useState(() => readInt(PASSWORD_MAX_AGE_KEY, 90));
  const [shortcuts, setShortcuts] = useState<AppShortcuts>(() => loadShortcuts());
  const current = useRef(shortcuts);
  current.current = shortcuts;

  const changeClipboardClear = useCallback((seconds: number) => {
    setClipboardClearSec(seconds);
    localStorage.setItem(CLIPBOARD_CLEAR_KEY, String(seconds));
  }, []);

  const changeScreenProtection = useCallback(async (on: boolean) => {
    const store = (value: boolean) => {
      setScreenProtection(value);
      localStorage.setItem(SCREEN_PROTECTION_KEY, value ? "true" : "false");
    };
    store(on);
    setScreenProtectionRefusal(null);
    try {
      await api.setContentProtection(on);
    } catch (thrown) {
      if (on) store(false);
      throw thrown;
    }
  }, []);

  const [screenProtectionRefusal, setScreenProtectionRefusal] = useState<string | null>(null);
  const refuseScreenProtection = useCallback((refusal: string) => {
    setScreenProtection(false);
    localStorage.setItem(SCREEN_PROTECTION_KEY, "false");
    setScreenProtectionRefusal(refusal);
  }, []);

  const changePasswordMaxAge = useCallback((days: number) => {
    setPasswordMaxAge(days);
    localStorage.setItem(PASSWORD_MAX_AGE_KEY, String(days));
  }, []);

  const changeShortcuts = useCallback(
    async (next: AppShortcuts) => {
      const previous = current.current;
      setShortcuts(next);
      saveShortcuts(next);
      if (next.quickAccess === previous.quickAccess) return;
      try {
        await api.setQuickAccessShortcut(next.quickAccess);
      } catch (thrown) {
        setShortcuts(previous);
        saveShortcuts(previous);
        await api.setQuickAccessShortcut(previous.quickAccess).catch(() => {});
        await alertDialog(t("settings.shortcuts.globalRegisterFail", { error: String(thrown) }));
      }
    },
    [t],
  );

  return {
    clipboardClearSec,
    screenProtection,
    screenProtectionRefusal,
    refuseScreenProtection,
    passwordMaxAge,
    shortcuts,
    changeClipboardClear,
    changeScreenProtection,
    changePasswordMaxAge,
    changeShortcuts,
  };
}
