// useSession: which screen the main window shows, the account being signed in or unlocked, and
// every way in (sign-in, registration, browser sign-in, second factor, unlock, recovery code) and
// out (lock, idle lock, tray lock, session expiry, sign-out, reset). Screens never switch
// themselves: they call these actions and the session moves between screens.
//
// State: screen ("loading" | "login" | "unlock" | "main" | "mfa-login" | "oauth-vault"),
// storedEmail (the account whose vault is open or about to be unlocked, or null), error (the one
// error text of the current screen, native text unchanged), pendingMfaFactorId, oauthInfo
// ({ hasVault, email } after a browser sign-in), recoveredPassword (the master password a
// recovery code gave back, shown once the vault is open; forgotten with every lock and sign-out),
// passwordResetFor (the address whose master password was just reset, while the sign-in shows).
//
// Invariants:
// - Every way of locking and of leaving the vault sends the native lock before anything else,
//   whatever screen is shown (the vault is already open natively on the second-factor screen,
//   and quick access and the browser extension would otherwise still read it), and forgets every
//   decrypted list through `contents.forget()`.
// - An open vault (the main window, or the second-factor screen) gives way to the unlock screen
//   on an idle, tray or drawing-failure lock; the other screens stay as they are.
// - Opening the vault asks for its lists before the main window is drawn, and draws it once they
//   are in (or after OPEN_WAIT_MS): drawing the window first kept the page's one thread busy while
//   the list's reply was already waiting to be read. A lock or sign-out while they are on their
//   way wins: the main window is not drawn for a vault that was closed meanwhile.

import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { api } from "../api";
import { HIBP_LAST_CHECK_KEY } from "../lib/healthScore";
import { useAppEvent } from "./useAppEvent";
import { useBrowserSignIn } from "./useBrowserSignIn";
import { useIdleLock } from "./useIdleLock";
import type { ProfileState } from "./useProfile";

export type VaultScreen = "loading" | "login" | "unlock" | "main" | "mfa-login" | "oauth-vault";
export type { OAuthInfo } from "./useBrowserSignIn";
/** What the session opens and forgets: the owner of the decrypted lists. */
export type VaultContents = { refreshAll: () => Promise<void>; readSyncStatus: () => Promise<void>; forget: () => void };

export const SESSION_PROBE_MS = 1200;
/** How long an unlock waits for the vault's lists before the main window is drawn without them
 *  (they fill it once they answer). */
export const OPEN_WAIT_MS = 1000;
export const SESSION_EXPIRED_TEXT = "Tu sesión cloud ha caducado. Inicia sesión de nuevo.";

/** The stored account's e-mail, or null when there is none, the call fails or it is late. */
function probeStoredSession(): Promise<string | null> {
  const timeout = new Promise<null>((resolve) => setTimeout(() => resolve(null), SESSION_PROBE_MS));
  const info = api
    .getStoredSessionInfo()
    .then((answer) => (typeof answer === "string" && answer !== "" ? answer : null))
    .catch(() => null);
  return Promise.race([info, timeout]);
}

const errorText = (thrown: unknown) => String(thrown);
const expired = (text: string) => text.toLowerCase().includes("caducad");
const ignore = () => {};

/** What the page kept of the account that leaves: the last breach check names its entries by id,
 *  which in the next account's vault are other entries. */
function forgetAccountResults() {
  sessionStorage.removeItem(HIBP_LAST_CHECK_KEY);
}

export type SessionOptions = {
  onProbed?: () => void;
  profile: ProfileState;
  /** Read only inside actions and events, never while rendering. */
  contents: RefObject<VaultContents | null>;
};

export function useSession({ onProbed, profile, contents }: SessionOptions) {
  const [screen, setScreenState] = useState<VaultScreen>("loading");
  const [storedEmail, setStoredEmail] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [pendingMfaFactorId, setPendingMfaFactorId] = useState<string | null>(null);
  const [recoveredPassword, setRecoveredPassword] = useState<string | null>(null);
  // The address whose master password was just reset: the sign-in screen opens with it filled
  // in and says that the reset worked, until the person leaves that screen.
  const [passwordResetFor, setPasswordResetFor] = useState<string | null>(null);
  const { loadProfile, adoptRegisteredName, forgetAutoLock } = profile;

  const screenRef = useRef(screen);
  const storedEmailRef = useRef(storedEmail);
  storedEmailRef.current = storedEmail;
  const pendingFactorRef = useRef(pendingMfaFactorId);
  pendingFactorRef.current = pendingMfaFactorId;
  const onProbedRef = useRef(onProbed);

  const setScreen = useCallback((next: VaultScreen) => {
    screenRef.current = next;
    setScreenState(next);
  }, []);
  // While the lists of a vault being opened are on their way, the vault counts as shown: a pass
  // announced meanwhile reads them again, as it would once the window is drawn.
  const opening = useRef(false);
  const isVaultShown = useCallback(() => screenRef.current === "main" || opening.current, []);
  // Bumped whenever the decrypted contents are forgotten; an opening begun before does not draw.
  const closings = useRef(0);

  const forgetDecrypted = useCallback(() => {
    closings.current++;
    contents.current?.forget();
    setRecoveredPassword(null);
  }, [contents]);

  useEffect(() => {
    let live = true;
    void probeStoredSession().then((email) => {
      if (!live) return;
      if (email) {
        setStoredEmail(email);
        setScreen("unlock");
      } else {
        setScreen("login");
      }
      onProbedRef.current?.();
    });
    return () => {
      live = false;
    };
  }, [setScreen]);

  /** The follow-up load after the vault opens; a failing refresh becomes the screen's error.
   *  False when it failed or the vault was closed before the main window could be drawn. */
  const enterMain = useCallback(async (): Promise<boolean> => {
    const closed = closings.current;
    opening.current = true;
    const refreshed = contents.current!.refreshAll().then(
      () => ({ ok: true as const }),
      (reason: unknown) => ({ ok: false as const, reason }),
    );
    const profileLoaded = loadProfile().catch(ignore);
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<null>((resolve) => (timer = setTimeout(() => resolve(null), OPEN_WAIT_MS)));
    const early = await Promise.race([refreshed, late]);
    clearTimeout(timer);
    opening.current = false;
    if (closed !== closings.current) return false;
    setScreen("main");
    const outcome = early ?? (await refreshed);
    await profileLoaded;
    if (!outcome.ok) {
      setError(errorText(outcome.reason));
      return false;
    }
    return true;
  }, [contents, loadProfile, setScreen]);

  const afterSignIn = useCallback(
    async (factorId: string | null) => {
      if (factorId) {
        setPendingMfaFactorId(factorId);
        setScreen("mfa-login");
      } else {
        await enterMain();
      }
    },
    [enterMain, setScreen],
  );

  const signIn = useCallback(
    async (email: string, password: string, recovered: boolean) => {
      setError(null);
      try {
        const factorId = await api.cloudLogin(email, password);
        setStoredEmail(email);
        if (recovered) setRecoveredPassword(password);
        await afterSignIn(factorId);
      } catch (thrown) {
        if (recovered) setRecoveredPassword(null);
        setError(errorText(thrown));
      }
    },
    [afterSignIn],
  );
  const login = useCallback((email: string, password: string) => signIn(email, password, false), [signIn]);
  /** A sign-in with the master password a recovery code gave back on the sign-in screen: as on
   *  the unlock screen, that password is shown once the vault opens, with the offer of a new one. */
  const loginWithRecoveredPassword = useCallback((email: string, password: string) => signIn(email, password, true), [signIn]);

  const sendSignupOtp = useCallback(async (email: string): Promise<boolean> => {
    setError(null);
    try {
      await api.cloudSendSignupOtp(email);
      return true;
    } catch (thrown) {
      setError(errorText(thrown));
      return false;
    }
  }, []);

  const register = useCallback(
    async (email: string, code: string, password: string, name: string) => {
      setError(null);
      try {
        await api.cloudCompleteRegistration(email, code, password, name);
        setStoredEmail(email);
        await adoptRegisteredName(name);
        await enterMain();
      } catch (thrown) {
        setError(errorText(thrown));
      }
    },
    [adoptRegisteredName, enterMain],
  );

  const { oauthInfo, oauthLogin, cancelOAuthLogin, oauthUnlock, cancelOAuth } = useBrowserSignIn({ setError, setScreen, setStoredEmail, setPendingMfaFactorId, enterMain });

  const completeMfaLogin = useCallback(
    async (code: string) => {
      const factorId = pendingFactorRef.current;
      if (!factorId) return;
      setError(null);
      try {
        const challengeId = await api.cloudMfaChallenge(factorId);
        await api.cloudMfaVerify(factorId, challengeId, code);
        setPendingMfaFactorId(null);
        if (await enterMain()) void api.triggerSync().catch(ignore).then(() => contents.current!.readSyncStatus());
      } catch (thrown) {
        setError(errorText(thrown));
      }
    },
    [contents, enterMain],
  );

  const cancelMfaLogin = useCallback(async () => {
    setPendingMfaFactorId(null);
    setRecoveredPassword(null);
    setScreen("login");
    await api.cloudLogout().catch(ignore);
  }, [setScreen]);

  /** An expired session on the unlock screen sends to sign-in with the expiry's text. */
  const toSignInIfExpired = useCallback((text: string): boolean => {
    if (!expired(text)) return false;
    setError(text);
    setStoredEmail(null);
    setScreen("login");
    return true;
  }, [setScreen]);

  const unlock = useCallback(
    async (masterPassword: string) => {
      setError(null);
      try {
        await afterSignIn(await api.restoreSession(masterPassword));
      } catch (thrown) {
        const text = errorText(thrown);
        if (!toSignInIfExpired(text)) setError(text);
      }
    },
    [afterSignIn, toSignInIfExpired],
  );

  /** The native side opens the vault with the password the code holds; the page then goes on
   *  as after an unlock, and keeps that password to show it once the vault is open. Rejects with
   *  the native text, unless it sends to sign-in. */
  const unlockWithRecoveryCode = useCallback(
    async (code: string) => {
      setError(null);
      let recovered;
      try {
        recovered = await api.recoveryUnlock(code);
      } catch (thrown) {
        if (!toSignInIfExpired(errorText(thrown))) throw thrown;
        return;
      }
      setRecoveredPassword(recovered.master_password);
      await afterSignIn(recovered.factor_id);
    },
    [afterSignIn, toSignInIfExpired],
  );

  const forgetRecoveredPassword = useCallback(() => setRecoveredPassword(null), []);

  const leaveVault = useCallback(() => {
    forgetDecrypted();
    forgetAccountResults();
    setStoredEmail(null);
    forgetAutoLock();
    setScreen("login");
  }, [forgetDecrypted, forgetAutoLock, setScreen]);

  const logout = useCallback(async () => {
    await api.cloudLogout().catch(ignore);
    leaveVault();
  }, [leaveVault]);

  const resetVault = useCallback(async () => {
    const email = storedEmailRef.current;
    await api.resetVault().catch(ignore);
    leaveVault();
    setPasswordResetFor(email);
  }, [leaveVault]);
  useEffect(() => {
    if (screen !== "login") setPasswordResetFor(null);
  }, [screen]);

  /** Rejects when the native lock fails; the vault then stays open. */
  const lock = useCallback(async () => {
    await api.lock();
    forgetDecrypted();
    setScreen("unlock");
  }, [forgetDecrypted, setScreen]);

  /** The idle timer's, the tray's and a drawing failure's lock, on whatever screen is shown. */
  const lockNow = useCallback(() => {
    void api.lock().catch(ignore);
    forgetDecrypted();
    const shown = screenRef.current;
    if (shown === "main" || shown === "mfa-login") {
      setPendingMfaFactorId(null);
      setScreen(storedEmailRef.current ? "unlock" : "login");
    }
  }, [forgetDecrypted, setScreen]);

  useAppEvent("tray-lock", lockNow);

  useAppEvent("cloud-session-expired", () => {
    forgetDecrypted();
    void api
      .lock()
      .catch(ignore)
      .then(() => {
        // Again: a list read started while the lock was on its way must not survive it either.
        forgetDecrypted();
        forgetAccountResults();
        setError(SESSION_EXPIRED_TEXT);
        setStoredEmail(null);
        setScreen("login");
      });
  });

  useIdleLock(screen === "main", profile.autoLockMin, lockNow);

  // A confirmed change of the account's address: what the sidebar and the panels name follows at once.
  const adoptEmail = useCallback((email: string) => setStoredEmail(email), []);
  const clearError = useCallback(() => setError(null), []);

  return useMemo(
    () => ({
      screen, storedEmail, error, pendingMfaFactorId, oauthInfo, recoveredPassword, passwordResetFor, isVaultShown, setError,
      login, loginWithRecoveredPassword, sendSignupOtp, register, oauthLogin, cancelOAuthLogin, oauthUnlock, cancelOAuth,
      completeMfaLogin, cancelMfaLogin, unlock, unlockWithRecoveryCode, forgetRecoveredPassword, logout, resetVault, lock,
      adoptEmail, clearError, lockAfterFailure: lockNow,
    }),
    [
      screen, storedEmail, error, pendingMfaFactorId, oauthInfo, recoveredPassword, passwordResetFor, isVaultShown,
      login, loginWithRecoveredPassword, sendSignupOtp, register, oauthLogin, cancelOAuthLogin, oauthUnlock, cancelOAuth,
      completeMfaLogin, cancelMfaLogin, unlock, unlockWithRecoveryCode, forgetRecoveredPassword, logout, resetVault, lock,
      adoptEmail, clearError, lockNow,
    ],
  );
}

export type SessionState = ReturnType<typeof useSession>;
