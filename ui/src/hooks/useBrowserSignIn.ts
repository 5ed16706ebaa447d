// useBrowserSignIn: the sign-in through a provider in the system browser, for the session: the
// page opens the provider's page, waits for the native side to hear back, then asks for the
// vault's password (or a new one) on the "oauth-vault" screen.
//
// Invariant: a cancelled attempt is not applied when it answers, and the native side forgets it,
// so a sign-in finished in the browser afterwards opens nothing.

import { useCallback, useMemo, useRef, useState } from "react";
import { api } from "../api";
import { openUrl } from "../platform/shell";

export type OAuthInfo = { hasVault: boolean; email: string };

const OAUTH_CANCELLED = Symbol("oauth-cancelled");
const errorText = (thrown: unknown) => String(thrown);
const ignore = () => {};

/** What the browser sign-in moves in the session. */
export type BrowserSignInSession = {
  setError: (text: string | null) => void;
  setScreen: (screen: "login" | "mfa-login" | "oauth-vault") => void;
  setStoredEmail: (email: string) => void;
  setPendingMfaFactorId: (factorId: string) => void;
  /** Opens the main window once the vault is open. */
  enterMain: () => Promise<boolean>;
};

export function useBrowserSignIn({ setError, setScreen, setStoredEmail, setPendingMfaFactorId, enterMain }: BrowserSignInSession) {
  const [oauthInfo, setOAuthInfo] = useState<OAuthInfo | null>(null);
  // The attempt being waited for; a cancelled one is not applied when it answers.
  const oauthAttempts = useRef(0);
  const endOAuthWait = useRef<() => void>(ignore);

  const oauthLogin = useCallback(
    async (provider: string) => {
      setError(null);
      const attempt = ++oauthAttempts.current;
      const cancelled = new Promise<typeof OAUTH_CANCELLED>((resolve) => {
        endOAuthWait.current = () => resolve(OAUTH_CANCELLED);
      });
      const live = () => attempt === oauthAttempts.current;
      try {
        const url = await api.cloudOAuthStart(provider);
        if (!live()) return;
        await openUrl(url);
        const found = await Promise.race([api.cloudOAuthAwait(), cancelled]);
        if (found === OAUTH_CANCELLED || !live()) return;
        setOAuthInfo({ hasVault: found.has_vault, email: found.email });
        setScreen("oauth-vault");
      } catch (thrown) {
        if (live()) setError(errorText(thrown));
      }
    },
    [setScreen],
  );

  /** Ends the wait for the browser at once: the attempt's answer, whenever it comes, is dropped,
   *  and the native side forgets the attempt, so a sign-in finished in the browser afterwards
   *  opens nothing. */
  const cancelOAuthLogin = useCallback(() => {
    oauthAttempts.current++;
    endOAuthWait.current();
    void api.cloudOAuthCancel().catch(ignore);
  }, []);

  const oauthUnlock = useCallback(
    async (vaultPassword: string, name: string, confirmedEmail: string) => {
      setError(null);
      try {
        const factorId = await api.cloudOAuthUnlock(vaultPassword, name, confirmedEmail);
        const email = await api.getStoredSessionInfo().catch(() => null);
        if (email) setStoredEmail(email);
        if (factorId) {
          setPendingMfaFactorId(factorId);
          setScreen("mfa-login");
        } else {
          setOAuthInfo(null);
          await enterMain();
        }
      } catch (thrown) {
        setError(errorText(thrown));
      }
    },
    [enterMain, setScreen],
  );

  const cancelOAuth = useCallback(() => {
    setOAuthInfo(null);
    setError(null);
    setScreen("login");
  }, [setScreen]);

  return useMemo(
    () => ({ oauthInfo, oauthLogin, cancelOAuthLogin, oauthUnlock, cancelOAuth }),
    [oauthInfo, oauthLogin, cancelOAuthLogin, oauthUnlock, cancelOAuth],
  );
}
