// The sign-in through the system browser: its provider button, and the overlay that waits while
// the browser tab is open.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { AuthCard } from "../../components/AuthCard";
import { GoogleMark } from "./GoogleMark";

/** Owns the provider whose sign-in runs (null when none). The vault hook moves on to the next
 *  screen, or keeps the failure as its error, which the sign-in form shows. */
export function useBrowserSignIn(onOAuthLogin: (provider: string) => Promise<void>, clearError: () => void) {
  const [provider, setProvider] = useState<string | null>(null);
  const start = async (which: string) => {
    setProvider(which);
    clearError();
    try {
      await onOAuthLogin(which);
    } finally {
      setProvider(null);
    }
  };
  return { provider, start };
}

/** Disabled while any sign-in runs, so that none starts twice. */
export function BrowserSignInChoices(props: { disabled: boolean; onGoogle: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col gap-3">
      <div className="flex items-center gap-3 text-xs text-overlay0">
        <div className="h-px flex-1 bg-surface0" />
        {t("oauth.orContinueWith")}
        <div className="h-px flex-1 bg-surface0" />
      </div>
      <button
        type="button"
        disabled={props.disabled}
        onClick={props.onGoogle}
        className="flex items-center justify-center gap-2 rounded-[10px] border border-surface0 bg-mantle py-2.5 text-sm hover:border-surface1 disabled:cursor-not-allowed disabled:opacity-50"
      >
        <GoogleMark />
        Google
      </button>
    </div>
  );
}

/** Covers the window while the browser tab is open; cancelling ends the native wait. */
export function BrowserSignInWait(props: { onCancel: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="fixed inset-0 flex items-center justify-center bg-base/80" data-overlay="oauth">
      <AuthCard className="flex w-[21rem] flex-col items-center gap-2 text-center">
        <div className="animate-pulse text-4xl">🌐</div>
        <div className="font-semibold">{t("oauth.waitingBrowser")}</div>
        <div className="text-xs text-overlay0">{t("oauth.waitingDesc")}</div>
        <button type="button" autoFocus data-action="cancel-oauth" onClick={props.onCancel}
          className="mt-2 rounded-[10px] border border-surface0 px-4 py-1.5 text-sm text-subtext1 hover:border-surface1 hover:text-text">
          {t("common.cancel")}
        </button>
      </AuthCard>
    </div>
  );
}
