// useVault: the one owner of the vault application's state. It decides which screen the main
// window shows, holds the signed-in account's e-mail, the decrypted lists, the sync status and
// the profile values, runs the idle auto-lock and answers the application events. Screens
// never switch themselves: they call the actions below and the hook moves between screens.
//
// Returned shape (`VaultState`), for the screens and the main window:
//   screen              "loading" | "login" | "unlock" | "main" | "mfa-login" | "oauth-vault"
//   storedEmail         e-mail of the account whose vault is open or about to be unlocked, or null
//   entries             Entry[] in display order (favourites first, then `sortBy`)
//   contentRevision     number, raised each time the whole vault was read again (after opening
//                       it and after every change); a search or another category leaves it;
//                       0 while the vault just opened has not been read yet
//   categories          string[] (get_categories)
//   syncStatus          SyncStatus (get_sync_status)
//   error               the one error text of the current screen (native text unchanged), or null
//   sortBy              "name-asc" | "name-desc" | "updated-desc" | "created-desc"
//   autoLockMin         idle minutes before locking; anything but a finite number > 0 = never
//   displayName, avatarUrl   profile values ("" = none)
//   recentEntries       Entry[] (get_recent_entries, 5)
//   allTags             string[] (get_all_tags)
//   pendingMfaFactorId  factor id of a sign-in that still needs its second factor, or null
//   oauthInfo           { hasVault, email } after a browser sign-in, or null
//   recoveredPassword   the master password a recovery code gave back, to be shown once the
//                       vault is open, or null; forgotten with every lock and sign-out
// Actions (asynchronous unless marked sync):
//   login(email, password), loginWithRecoveredPassword(email, password) (keeps it as recoveredPassword),
//   sendSignupOtp(email) → boolean, register(email, code, password, name),
//   oauthLogin(provider), cancelOAuthLogin() sync (ends the wait for the browser),
//   oauthUnlock(vaultPassword, name, confirmedEmail), cancelOAuth() sync,
//   completeMfaLogin(code), cancelMfaLogin(), unlock(masterPassword), logout(), resetVault(),
//   unlockWithRecoveryCode(code) (rejects with the native text, unless it sends to sign-in),
//   forgetRecoveredPassword() sync,
//   lock() (rejects when vault_lock fails), triggerSync(), refreshAll(category?, search?) and
//   search(category, search) (both reject on failure; search reads the entry list alone),
//   addEntry(input) → boolean,
//   updateEntry(id, input) → boolean, deleteEntry(id), getPassword(id) → text (rejects),
//   toggleFavorite(id), renameCategory(old, new), deleteCategory(name), updateSort(order) sync,
//   updateAutoLock(minutes), updateDisplayName(name), adoptEmail(email) sync, uploadAvatar(file) → URL (rejects),
//   removeAvatar() (rejects), clearError() sync, lockAfterFailure() sync (a drawing failure's lock).
//
// Every way of locking (lock, idle timer, "tray-lock", a drawing failure, session expiry) and of
// leaving the vault (sign-out, reset) forgets every decrypted list, and a list read that answers
// after such a moment is dropped, so nothing decrypted lingers in state the user no longer sees.
// Each of them sends the native lock before anything else, whatever screen is shown: the vault
// is already open natively on the second-factor screen, and quick access and the browser
// extension would otherwise still read it. The idle lock's minutes are read on their own (a
// failing profile read never leaves the idle lock off), forgotten on sign-out and held to what
// a timer can count. A profile reply that arrives after the user changed a value keeps the
// user's value.
//
// Of the list reads in flight only the one asked last is shown: every change the page makes
// ends in a read, a sync pass it hears of asks one, and an answer asked before them never puts
// back what they changed. A pass's reload asks for what the list was last asked for (its search
// and category), so the list the user narrowed stays narrowed.

import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { api } from "../api";
import { HIBP_LAST_CHECK_KEY } from "../lib/healthScore";
import { openUrl } from "../platform/shell";
import type { Entry, EntryInput, SyncStatus } from "../types";
import { useAppEvent } from "./useAppEvent";

export type VaultScreen = "loading" | "login" | "unlock" | "main" | "mfa-login" | "oauth-vault";
export type SortOrder = "name-asc" | "name-desc" | "updated-desc" | "created-desc";
export type OAuthInfo = { hasVault: boolean; email: string };

export const SESSION_PROBE_MS = 1200;
/** The application event the native side sends after each change of the sync status. */
export const SYNC_STATUS_EVENT = "sync-status-changed";
export const SESSION_EXPIRED_TEXT = "Tu sesión cloud ha caducado. Inicia sesión de nuevo.";
const IDLE_EVENTS = ["mousemove", "mousedown", "keydown", "touchstart"] as const;
const INITIAL_SYNC: SyncStatus = { state: "Idle", last_sync: null, error: null };
/** The longest delay a timer holds (2^31 − 1 ms, about 24.8 days); a longer one fires at once. */
export const LONGEST_TIMER_MS = 2_147_483_647;

/** The idle delay for `minutes`, held to what a timer can count. */
export function idleLockDelayMs(minutes: number): number {
  return Math.min(minutes * 60 * 1000, LONGEST_TIMER_MS);
}

/** Favourites first, then the chosen order; a stable sort keeps equal entries where they were. */
export function inDisplayOrder(list: Entry[], order: SortOrder): Entry[] {
  const compare = (a: Entry, b: Entry): number => {
    switch (order) {
      case "name-asc":
        return a.title.localeCompare(b.title);
      case "name-desc":
        return b.title.localeCompare(a.title);
      case "updated-desc":
        return b.updated_at.localeCompare(a.updated_at);
      case "created-desc":
        return b.created_at.localeCompare(a.created_at);
    }
  };
  return [...list].sort((a, b) => Number(b.is_favorite) - Number(a.is_favorite) || compare(a, b));
}

/** Idle locking runs only for a finite number of minutes above 0 ("abc" parses to NaN). */
export function idleLockEnabled(minutes: number): boolean {
  return Number.isFinite(minutes) && minutes > 0;
}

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
const OAUTH_CANCELLED = Symbol("oauth-cancelled");

/** What the page kept of the account that leaves: the last breach check names its entries by id,
 *  which in the next account's vault are other entries. */
function forgetAccountResults() {
  sessionStorage.removeItem(HIBP_LAST_CHECK_KEY);
}
const ignore = () => {};

export function useVault(options: { onProbed?: () => void } = {}) {
  const [screen, setScreenState] = useState<VaultScreen>("loading");
  const [storedEmail, setStoredEmail] = useState<string | null>(null);
  const [entries, setEntries] = useState<Entry[]>([]);
  const [contentRevision, setContentRevision] = useState(0);
  const [categories, setCategories] = useState<string[]>([]);
  const [syncStatus, setSyncStatus] = useState<SyncStatus>(INITIAL_SYNC);
  const [error, setError] = useState<string | null>(null);
  const [sortBy, setSortBy] = useState<SortOrder>("name-asc");
  const [autoLockMin, setAutoLockMin] = useState(0);
  const [displayName, setDisplayName] = useState("");
  const [avatarUrl, setAvatarUrl] = useState("");
  const [recentEntries, setRecentEntries] = useState<Entry[]>([]);
  const [allTags, setAllTags] = useState<string[]>([]);
  const [pendingMfaFactorId, setPendingMfaFactorId] = useState<string | null>(null);
  const [oauthInfo, setOAuthInfo] = useState<OAuthInfo | null>(null);
  const [recoveredPassword, setRecoveredPassword] = useState<string | null>(null);

  const screenRef = useRef(screen);
  const storedEmailRef = useRef(storedEmail);
  storedEmailRef.current = storedEmail;
  const sortRef = useRef(sortBy);
  const pendingFactorRef = useRef(pendingMfaFactorId);
  pendingFactorRef.current = pendingMfaFactorId;
  // Bumped whenever the decrypted lists are forgotten; a read started before is not applied.
  const closedGeneration = useRef(0);
  // Bumped by each change the user makes to the display name and to the avatar; a profile reply
  // asked for before such a change does not overwrite it.
  const profileEdits = useRef({ name: 0, avatar: 0 });
  const statusReadsAsked = useRef(0);
  // The browser sign-in being waited for; a cancelled one is not applied when it answers.
  const oauthAttempts = useRef(0);
  const endOAuthWait = useRef<() => void>(ignore);
  // Every read of the entry list (a search, a reload) is numbered as it is asked, and only the
  // latest one asked shows: each change the page makes, and each pass it hears of, asks a read
  // afterwards, so an answer asked before it (a slow reload still holding a row deleted since)
  // never replaces the newer one. The reads of the other lists count among the reloads alone.
  const listReads = useRef(0);
  const fullReads = useRef(0);
  // What the entry list was last asked for: a reload the page did not ask for (a sync pass)
  // asks for the same, so the list keeps its search and category.
  const listQuery = useRef<{ category: string | null; search: string }>({ category: null, search: "" });
  const listReadsPending = useRef(0);

  const setScreen = useCallback((next: VaultScreen) => {
    screenRef.current = next;
    setScreenState(next);
  }, []);

  const forgetDecryptedLists = useCallback(() => {
    closedGeneration.current++;
    setRecoveredPassword(null);
    setEntries([]);
    setContentRevision(0);
    setCategories([]);
    setRecentEntries([]);
    setAllTags([]);
  }, []);

  const onProbed = useRef(options.onProbed);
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
      onProbed.current?.();
    });
    return () => {
      live = false;
    };
  }, [setScreen]);

  /** Asks for the entry list; `latest` tells, once it answered, whether no read was asked since. */
  const readList = useCallback((category: string | null, text: string) => {
    listQuery.current = { category, search: text };
    const asked = ++listReads.current;
    listReadsPending.current++;
    const list = api.getEntries(category, text).finally(() => listReadsPending.current--);
    return { list, latest: () => asked === listReads.current };
  }, []);

  const refreshAll = useCallback(async (category?: string | null, search?: string) => {
    const generation = closedGeneration.current;
    const read = readList(category ?? null, search ?? "");
    const full = ++fullReads.current;
    const statusAsked = ++statusReadsAsked.current;
    const [list, cats, sync, recent, tags] = await Promise.all([
      read.list,
      api.getCategories(),
      api.getSyncStatus(),
      api.getRecentEntries(5).catch((): Entry[] => []),
      api.getAllTags().catch((): string[] => []),
    ]);
    if (generation !== closedGeneration.current) return;
    if (read.latest()) setEntries(inDisplayOrder(list, sortRef.current));
    if (full !== fullReads.current) return;
    setCategories(cats);
    // A status read asked after this one (an announced change) may have answered first.
    if (statusAsked === statusReadsAsked.current) setSyncStatus(sync);
    setRecentEntries(recent);
    setAllTags(tags);
    setContentRevision((n) => n + 1);
  }, [readList]);

  /** The list alone: a search or another category changes nothing else the vault shows, and the
   *  narrowed rows need not wait for four more reads queued behind it on the native side. */
  const search = useCallback(async (category: string | null | undefined, text: string) => {
    const generation = closedGeneration.current;
    const read = readList(category ?? null, text);
    const list = await read.list;
    if (generation !== closedGeneration.current || !read.latest()) return;
    setEntries(inDisplayOrder(list, sortRef.current));
  }, [readList]);

  /** The status as the native side recorded it once a pass this page started has ended, also
   *  when the pass failed and nothing else was reloaded: otherwise the state read while it ran
   *  ("Syncing") would stay on screen. A failed read keeps what is shown. */
  const readSyncStatus = useCallback(async () => {
    const generation = closedGeneration.current;
    const asked = ++statusReadsAsked.current;
    const status = await api.getSyncStatus().catch(() => null);
    // Reads answer in any order: only the latest one asked shows.
    if (status && generation === closedGeneration.current && asked === statusReadsAsked.current) setSyncStatus(status);
  }, []);

  // The native side announces every change of the sync status (a background pass that failed
  // without touching a row included): the sidebar and the account panel follow it.
  useAppEvent(SYNC_STATUS_EVENT, () => {
    if (screenRef.current === "main") void readSyncStatus();
  });

  const loadProfile = useCallback(async () => {
    const edits = { ...profileEdits.current };
    const nameKept = () => edits.name !== profileEdits.current.name;
    const avatarKept = () => edits.avatar !== profileEdits.current.avatar;
    // The idle lock stands on its own: a failing avatar or name read must not leave it off.
    const readMinutes = api.getVaultSetting("auto_lock_minutes").then(
      (minutes) => setAutoLockMin(minutes ? Number.parseInt(minutes, 10) : 0),
      ignore,
    );
    try {
      const [name, avatar] = await Promise.all([api.getVaultSetting("display_name"), api.getStoredAvatar()]);
      if (!nameKept()) setDisplayName(name ?? "");
      if (!avatarKept()) setAvatarUrl(avatar ?? "");
    } catch {
      await readMinutes;
      return;
    }
    await readMinutes;
    try {
      const profile = await api.cloudFetchProfile();
      if (profile.display_name && !nameKept()) {
        setDisplayName(profile.display_name);
        await api.setVaultSetting("display_name", profile.display_name).catch(ignore);
      }
      if (profile.avatar_url && !avatarKept()) {
        setAvatarUrl(profile.avatar_url);
        await api.setVaultSetting("avatar_url", profile.avatar_url).catch(ignore);
      }
    } catch {
      // Offline or without an account: the local values stay.
    }
  }, []);

  /** The follow-up load after the vault opens; a failing refresh becomes the screen's error. */
  const enterMain = useCallback(async (): Promise<boolean> => {
    setScreen("main");
    const [refreshed] = await Promise.allSettled([refreshAll(), loadProfile()]);
    if (refreshed.status === "rejected") {
      setError(errorText(refreshed.reason));
      return false;
    }
    return true;
  }, [refreshAll, loadProfile, setScreen]);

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

  const login = useCallback(
    async (email: string, password: string) => {
      setError(null);
      try {
        const factorId = await api.cloudLogin(email, password);
        setStoredEmail(email);
        await afterSignIn(factorId);
      } catch (thrown) {
        setError(errorText(thrown));
      }
    },
    [afterSignIn],
  );

  /** A sign-in with the master password a recovery code gave back on the sign-in screen: as on
   *  the unlock screen, that password is shown once the vault opens, with the offer of a new one. */
  const loginWithRecoveredPassword = useCallback(
    async (email: string, password: string) => {
      setError(null);
      try {
        const factorId = await api.cloudLogin(email, password);
        setStoredEmail(email);
        setRecoveredPassword(password);
        await afterSignIn(factorId);
      } catch (thrown) {
        setRecoveredPassword(null);
        setError(errorText(thrown));
      }
    },
    [afterSignIn],
  );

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
        setDisplayName(name);
        await api.setVaultSetting("display_name", name).catch(ignore);
        await enterMain();
      } catch (thrown) {
        setError(errorText(thrown));
      }
    },
    [enterMain],
  );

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

  const completeMfaLogin = useCallback(
    async (code: string) => {
      const factorId = pendingFactorRef.current;
      if (!factorId) return;
      setError(null);
      try {
        const challengeId = await api.cloudMfaChallenge(factorId);
        await api.cloudMfaVerify(factorId, challengeId, code);
        setPendingMfaFactorId(null);
        if (await enterMain()) void api.triggerSync().catch(ignore).then(readSyncStatus);
      } catch (thrown) {
        setError(errorText(thrown));
      }
    },
    [enterMain, readSyncStatus],
  );

  const cancelMfaLogin = useCallback(async () => {
    setPendingMfaFactorId(null);
    setRecoveredPassword(null);
    setScreen("login");
    await api.cloudLogout().catch(ignore);
  }, [setScreen]);

  const unlock = useCallback(
    async (masterPassword: string) => {
      setError(null);
      try {
        await afterSignIn(await api.restoreSession(masterPassword));
      } catch (thrown) {
        const text = errorText(thrown);
        setError(text);
        if (text.toLowerCase().includes("caducad")) {
          setStoredEmail(null);
          setScreen("login");
        }
      }
    },
    [afterSignIn, setScreen],
  );

  /** The native side opens the vault with the password the code holds; the page then goes on
   *  as after an unlock, and keeps that password to show it once the vault is open. */
  const unlockWithRecoveryCode = useCallback(
    async (code: string) => {
      setError(null);
      let recovered;
      try {
        recovered = await api.recoveryUnlock(code);
      } catch (thrown) {
        const text = errorText(thrown);
        if (!text.toLowerCase().includes("caducad")) throw thrown;
        setError(text);
        setStoredEmail(null);
        setScreen("login");
        return;
      }
      setRecoveredPassword(recovered.master_password);
      await afterSignIn(recovered.factor_id);
    },
    [afterSignIn, setScreen],
  );

  const forgetRecoveredPassword = useCallback(() => setRecoveredPassword(null), []);

  const leaveVault = useCallback(() => {
    forgetDecryptedLists();
    forgetAccountResults();
    setStoredEmail(null);
    setAutoLockMin(0);
    setScreen("login");
  }, [forgetDecryptedLists, setScreen]);

  const logout = useCallback(async () => {
    await api.cloudLogout().catch(ignore);
    leaveVault();
  }, [leaveVault]);

  const resetVault = useCallback(async () => {
    await api.resetVault().catch(ignore);
    leaveVault();
  }, [leaveVault]);

  const lock = useCallback(async () => {
    await api.lock();
    forgetDecryptedLists();
    setScreen("unlock");
  }, [forgetDecryptedLists, setScreen]);

  /** The idle timer's, the tray's and a drawing failure's lock, on whatever screen is shown: the
   *  native lock is sent first, then the lists are forgotten and the screen changes at once. An
   *  open vault (the main window, or the second-factor screen, behind which the vault is open
   *  already) gives way to the unlock screen; the other screens stay as they are. */
  const lockNow = useCallback(() => {
    void api.lock().catch(ignore);
    forgetDecryptedLists();
    const shown = screenRef.current;
    if (shown === "main" || shown === "mfa-login") {
      setPendingMfaFactorId(null);
      setScreen(storedEmailRef.current ? "unlock" : "login");
    }
  }, [forgetDecryptedLists, setScreen]);

  useAppEvent("tray-lock", lockNow);

  // A sync pass (background, or one that ended after the list was read) changed local rows: the
  // open window shows the vault as it is now, with the status that pass recorded, still narrowed
  // by what the list was last asked for.
  useAppEvent("entries-synced", () => {
    if (screenRef.current !== "main") return;
    const { category, search: text } = listQuery.current;
    void refreshAll(category, text).catch(ignore);
  });

  useAppEvent("cloud-session-expired", () => {
    forgetDecryptedLists();
    void api
      .lock()
      .catch(ignore)
      .then(() => {
        // Again: a list read started while the lock was on its way must not survive it either.
        forgetDecryptedLists();
        forgetAccountResults();
        setError(SESSION_EXPIRED_TEXT);
        setStoredEmail(null);
        setScreen("login");
      });
  });

  useEffect(() => {
    if (screen !== "main" || !idleLockEnabled(autoLockMin)) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const restart = () => {
      clearTimeout(timer);
      timer = setTimeout(lockNow, idleLockDelayMs(autoLockMin));
    };
    for (const name of IDLE_EVENTS) window.addEventListener(name, restart, { passive: true });
    restart();
    return () => {
      clearTimeout(timer);
      for (const name of IDLE_EVENTS) window.removeEventListener(name, restart);
    };
  }, [screen, autoLockMin, lockNow]);

  /** Runs a change of entries or categories, then reloads the whole list; failures become `error`. */
  const changeThenRefresh = useCallback(
    async (change: () => Promise<unknown>, clearFirst: boolean): Promise<boolean> => {
      if (clearFirst) setError(null);
      try {
        await change();
        await refreshAll();
        return true;
      } catch (thrown) {
        setError(errorText(thrown));
        return false;
      }
    },
    [refreshAll],
  );

  const addEntry = useCallback((input: EntryInput) => changeThenRefresh(() => api.addEntry(input), true), [changeThenRefresh]);
  const updateEntry = useCallback(
    (id: number, input: EntryInput) => changeThenRefresh(() => api.updateEntry(id, input), true),
    [changeThenRefresh],
  );
  const deleteEntry = useCallback(
    async (id: number) => void (await changeThenRefresh(() => api.deleteEntry(id), true)),
    [changeThenRefresh],
  );
  const renameCategory = useCallback(
    async (oldName: string, newName: string) => void (await changeThenRefresh(() => api.renameCategory(oldName, newName), false)),
    [changeThenRefresh],
  );
  const deleteCategory = useCallback(
    async (name: string) => void (await changeThenRefresh(() => api.deleteCategory(name), false)),
    [changeThenRefresh],
  );
  /** A pass the user asked for; the list it reloads keeps its search and category, as after a
   *  pass in the background. */
  const triggerSync = useCallback(async () => {
    try {
      await api.triggerSync();
      const { category, search: text } = listQuery.current;
      await refreshAll(category, text);
    } catch (thrown) {
      setError(errorText(thrown));
      await readSyncStatus();
    }
  }, [refreshAll, readSyncStatus]);

  const getPassword = useCallback((id: number) => api.getPassword(id), []);

  const toggleFavorite = useCallback(async (id: number) => {
    try {
      await api.toggleFavorite(id);
      setEntries((list) =>
        inDisplayOrder(
          list.map((e) => (e.id === id ? { ...e, is_favorite: !e.is_favorite } : e)),
          sortRef.current,
        ),
      );
      // A list read still on its way was answered before the change: it is asked again, so
      // that the star does not flip back when it arrives.
      if (listReadsPending.current > 0) {
        const { category, search: text } = listQuery.current;
        void search(category, text).catch(ignore);
      }
    } catch (thrown) {
      setError(errorText(thrown));
    }
  }, [search]);

  const updateSort = useCallback((order: SortOrder) => {
    sortRef.current = order;
    setSortBy(order);
    setEntries((list) => inDisplayOrder(list, order));
  }, []);

  const updateAutoLock = useCallback(async (minutes: number) => {
    setAutoLockMin(minutes);
    await api.setVaultSetting("auto_lock_minutes", String(minutes)).catch(ignore);
  }, []);

  const updateDisplayName = useCallback(async (name: string) => {
    profileEdits.current.name++;
    setDisplayName(name);
    await api.setVaultSetting("display_name", name).catch(ignore);
    await api.cloudSetDisplayName(name).catch(ignore);
  }, []);

  const uploadAvatar = useCallback(async (file: File): Promise<string> => {
    const { resizeImageToSquare } = await import("../lib/resizeImageToSquare");
    const image = await resizeImageToSquare(file);
    const url = await api.cloudUploadAvatar(image.imageBytes, image.fileName, image.mimeType);
    profileEdits.current.avatar++;
    setAvatarUrl(url);
    return url;
  }, []);

  const removeAvatar = useCallback(async () => {
    await api.cloudRemoveAvatar();
    profileEdits.current.avatar++;
    setAvatarUrl("");
  }, []);

  // A confirmed change of the account's address: what the sidebar and the panels name follows at once.
  const adoptEmail = useCallback((email: string) => setStoredEmail(email), []);

  const clearError = useCallback(() => setError(null), []);

  return useMemo(
    () => ({
      screen, storedEmail, entries, contentRevision, categories, syncStatus, error, sortBy, autoLockMin, displayName,
      avatarUrl, recentEntries, allTags, pendingMfaFactorId, oauthInfo, recoveredPassword,
      login, loginWithRecoveredPassword, sendSignupOtp, register, oauthLogin, cancelOAuthLogin, oauthUnlock, cancelOAuth, completeMfaLogin,
      cancelMfaLogin, unlock, unlockWithRecoveryCode, forgetRecoveredPassword, logout, resetVault, lock, triggerSync,
      refreshAll, search, addEntry, updateEntry, deleteEntry, getPassword, toggleFavorite, renameCategory,
      deleteCategory, updateSort, updateAutoLock, updateDisplayName, adoptEmail, uploadAvatar, removeAvatar,
      clearError, lockAfterFailure: lockNow,
    }),
    [
      screen, storedEmail, entries, contentRevision, categories, syncStatus, error, sortBy, autoLockMin, displayName,
      avatarUrl, recentEntries, allTags, pendingMfaFactorId, oauthInfo, recoveredPassword,
      login, loginWithRecoveredPassword, sendSignupOtp, register, oauthLogin, cancelOAuthLogin, oauthUnlock, cancelOAuth, completeMfaLogin,
      cancelMfaLogin, unlock, unlockWithRecoveryCode, forgetRecoveredPassword, logout, resetVault, lock, triggerSync,
      refreshAll, search, addEntry,
      updateEntry, deleteEntry, getPassword, toggleFavorite, renameCategory, deleteCategory,
      updateSort, updateAutoLock, updateDisplayName, adoptEmail, uploadAvatar, removeAvatar, clearError, lockNow,
    ],
  );
}

export type VaultState = ReturnType<typeof useVault>;
