import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connectFakeNative, type Answer } from "../contract/fakeNative";
import type { Inbox } from "../platform/inbox";
import type { Entry } from "../types";
import { OPEN_WAIT_MS } from "./useSession";
import { rowsThatFit, useVault } from "./useVault";

let answers: Record<string, Answer>;
let calls: string[];
let inbox: Inbox;

const entry = (id: number, title: string, favourite = false): Entry =>
  ({ id, title, is_favorite: favourite, updated_at: "", created_at: "" }) as Entry;

/** The opening's first part as the native side answers it, made of what `get_entries` answers
 *  now (a list, or a function of the arguments that may return a promise): the whole list in one
 *  part, so that these tests follow the session while the entries' own tests follow the parts. */
const firstPartOfTheList = async (args: Record<string, unknown>) => {
  const answer = answers.get_entries;
  const list = (await (typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer)) as Entry[];
  return { first: list, total: list.length, stamp: null, rest: null };
};

beforeEach(() => {
  answers = {
    get_entries_first: firstPartOfTheList,
    vault_get_stored_session_info: "ana@example.com",
    vault_restore_session: null,
    vault_lock: null,
    get_entries: [entry(1, "Banco"), entry(2, "Correo")],
    get_categories: ["General"],
    get_sync_status: { state: "Ok", last_sync: null, error: null },
    get_recent_entries: [entry(2, "Correo")],
    get_all_tags: ["trabajo"],
    vault_get_setting: null,
    vault_get_avatar: null,
    cloud_fetch_profile: () => Promise.reject("No hay sesión cloud activa"),
  };
  const fake = connectFakeNative(answers);
  inbox = fake.inbox;
  calls = fake.calls;
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function unlocked() {
  const hook = renderHook(() => useVault());
  await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
  await act(() => hook.result.current.unlock("master-pass"));
  expect(hook.result.current.screen).toBe("main");
  expect(hook.result.current.entries.map((e) => e.title)).toEqual(["Banco", "Correo"]);
  expect(hook.result.current.allTags).toEqual(["trabajo"]);
  expect(hook.result.current.recentEntries).toHaveLength(1);
  return hook;
}

const emit = (event: string) => act(async () => inbox.deliverEvent({ event, payload: null }));

function expectNothingDecrypted(current: ReturnType<typeof useVault>) {
  expect(current.entries).toEqual([]);
  expect(current.categories).toEqual([]);
  expect(current.recentEntries).toEqual([]);
  expect(current.allTags).toEqual([]);
}

describe("every lock path forgets every decrypted list", () => {
  const paths: Array<[string, (hook: Awaited<ReturnType<typeof unlocked>>) => Promise<void>, string]> = [
    ["lock", async (hook) => act(() => hook.result.current.lock()), "unlock"],
    ["tray-lock", async () => emit("tray-lock"), "unlock"],
    ["cloud-session-expired", async () => emit("cloud-session-expired"), "login"],
    ["logout", async (hook) => act(() => hook.result.current.logout()), "login"],
  ];
  it.each(paths)("%s", async (_name, lockPath, screen) => {
    const hook = await unlocked();
    await lockPath(hook);
    await waitFor(() => expect(hook.result.current.screen).toBe(screen));
    expectNothingDecrypted(hook.result.current);
  });

  it("and a refresh that answers after the lock puts nothing back", async () => {
    const hook = await unlocked();
    let answerEntries!: (list: Entry[]) => void;
    answers.get_entries = () => new Promise((resolve) => (answerEntries = resolve));
    const late = act(() => hook.result.current.refreshAll());
    await act(() => hook.result.current.lock());
    answerEntries([entry(3, "Secreto")]);
    await late;
    expectNothingDecrypted(hook.result.current);
  });
});

describe("the unlock draws the rows that fit the window first", () => {
  it("asks for as many rows as the window holds, and a lock before the rest arrives keeps the vault closed", async () => {
    const asked: Record<string, unknown>[] = [];
    let answerRest!: (list: Entry[]) => void;
    answers.get_entries_first = (args: Record<string, unknown>) => (
      asked.push(args), { first: [entry(1, "Banco")], total: 2, stamp: "5.1", rest: "r35t" }
    );
    answers.get_entries_rest = () => new Promise((resolve) => (answerRest = resolve));
    const hook = renderHook(() => useVault());
    await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
    await act(() => hook.result.current.unlock("master-pass"));
    expect(hook.result.current.screen).toBe("main");
    expect(hook.result.current.entries.map((e) => e.title)).toEqual(["Banco"]);
    expect(asked).toHaveLength(1);
    expect(asked[0].first).toBe(rowsThatFit(window.innerHeight));
    await waitFor(() => expect(calls).toContain("get_entries_rest"));

    await act(() => hook.result.current.lock());
    answerRest([entry(2, "Secreto")]);
    await act(async () => {});
    expect(hook.result.current.screen).toBe("unlock");
    expectNothingDecrypted(hook.result.current);
  });

});

it("a search reads the list alone, favourites first, and one answering after a lock puts nothing back", async () => {
  const hook = await unlocked();
  answers.get_entries = [entry(4, "Banco Sur"), entry(3, "Banco Norte", true)];
  calls.length = 0;
  const revision = hook.result.current.contentRevision;
  await act(() => hook.result.current.search("Finanzas", "banco"));
  expect(calls).toEqual(["get_entries"]);
  expect(hook.result.current.contentRevision).toBe(revision);
  expect(hook.result.current.entries.map((e) => e.title)).toEqual(["Banco Norte", "Banco Sur"]);
  expect(hook.result.current.categories).toEqual(["General"]);
  expect(hook.result.current.allTags).toEqual(["trabajo"]);

  let answerEntries!: (list: Entry[]) => void;
  answers.get_entries = () => new Promise((resolve) => (answerEntries = resolve));
  const late = act(() => hook.result.current.search(null, "secreto"));
  await act(() => hook.result.current.lock());
  answerEntries([entry(5, "Secreto")]);
  await late;
  expectNothingDecrypted(hook.result.current);
});

it("a search answering after a later one leaves the later one's list", async () => {
  const hook = await unlocked();
  const pending: Array<(list: Entry[]) => void> = [];
  answers.get_entries = () => new Promise((resolve) => pending.push(resolve));
  let first!: Promise<void>;
  let second!: Promise<void>;
  act(() => void (first = hook.result.current.search(null, "ban")));
  act(() => void (second = hook.result.current.search("Trabajo", "")));
  await waitFor(() => expect(pending).toHaveLength(2));
  await act(async () => {
    pending[1]([entry(7, "Nómina")]);
    await second;
    pending[0]([entry(1, "Banco")]);
    await first;
  });
  expect(hook.result.current.entries.map((e) => e.title)).toEqual(["Nómina"]);
});

it("the vault's content counts as read again after each change, also one that only moves entries", async () => {
  const hook = await unlocked();
  answers.delete_entry = null;
  answers.rename_category = null;
  const before = hook.result.current.contentRevision;
  await act(() => hook.result.current.deleteEntry(1));
  await act(() => hook.result.current.renameCategory("General", "Casa"));
  expect(hook.result.current.contentRevision).toBe(before + 2);
});

it("on an expired session locks the vault before showing sign-in with the expiry text", async () => {
  const hook = await unlocked();
  let finishLock!: () => void;
  answers.vault_lock = () => new Promise<null>((resolve) => (finishLock = () => resolve(null)));
  calls.length = 0;
  await emit("cloud-session-expired");
  expect(calls).toEqual(["vault_lock"]);
  expect(hook.result.current.screen).toBe("main");
  await act(async () => finishLock());
  expect(hook.result.current.screen).toBe("login");
  expect(hook.result.current.error).toBe("Tu sesión cloud ha caducado. Inicia sesión de nuevo.");
  expect(hook.result.current.storedEmail).toBeNull();
});

describe("a pass that changed local rows", () => {
  it("makes the open main window read the list and the status again", async () => {
    const hook = await unlocked();
    answers.get_entries = [entry(1, "Banco"), entry(2, "Correo"), entry(3, "Nube")];
    answers.get_sync_status = { state: "Error", last_sync: null, error: "1 entrada no se pudo sincronizar", failed_entries: 1 };
    await emit("entries-synced");
    await waitFor(() => expect(hook.result.current.entries.map((e) => e.title)).toEqual(["Banco", "Correo", "Nube"]));
    expect(hook.result.current.syncStatus.failed_entries).toBe(1);
  });

  it.each([
    ["in the background", async () => emit("entries-synced")],
    ["asked for by the user", async (hook: Awaited<ReturnType<typeof unlocked>>) => act(() => hook.result.current.triggerSync())],
  ])("%s reads the list again with the category and search it was last asked for", async (_, pass) => {
    const hook = await unlocked();
    const asked: Array<Record<string, unknown>> = [];
    answers.get_entries = (args: Record<string, unknown>) => (asked.push(args), [entry(3, "Banco Norte")]);
    answers.trigger_sync = null;
    await act(() => hook.result.current.search("Finanzas", "banco"));
    await pass(hook);
    await waitFor(() => expect(asked).toHaveLength(2));
    expect(asked[1]).toEqual(asked[0]);
    expect(asked[1]).toMatchObject({ category: "Finanzas", search: "banco" });
  });

  it("a reload that answers after the reload of a later change leaves the later list", async () => {
    const hook = await unlocked();
    const pending: Array<(list: Entry[]) => void> = [];
    answers.get_entries = () => new Promise((resolve) => pending.push(resolve));
    answers.delete_entry = null;
    await emit("entries-synced");
    await waitFor(() => expect(pending).toHaveLength(1));
    let deleted!: Promise<void>;
    act(() => void (deleted = hook.result.current.deleteEntry(2)));
    await waitFor(() => expect(pending).toHaveLength(2));
    await act(async () => {
      pending[1]([entry(1, "Banco")]);
      await deleted;
      pending[0]([entry(1, "Banco"), entry(2, "Correo")]);
    });
    expect(hook.result.current.entries.map((e) => e.title)).toEqual(["Banco"]);
  });

  it("reads nothing while the vault is not open", async () => {
    const hook = renderHook(() => useVault());
    await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
    await emit("entries-synced");
    expect(calls).not.toContain("get_entries");
    expectNothingDecrypted(hook.result.current);
  });
});

it("tray-lock on the unlock screen locks natively and leaves the screen as it is", async () => {
  const hook = renderHook(() => useVault());
  await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
  await emit("tray-lock");
  expect(hook.result.current.screen).toBe("unlock");
  expect(calls).toContain("vault_lock");
});

it("tray-lock on the second-factor screen locks the vault opened behind it and leaves for the unlock screen", async () => {
  answers.vault_restore_session = "factor-1";
  const hook = renderHook(() => useVault());
  await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
  await act(() => hook.result.current.unlock("master-pass"));
  expect(hook.result.current.screen).toBe("mfa-login");
  calls.length = 0;
  await emit("tray-lock");
  expect(calls).toEqual(["vault_lock"]);
  expect(hook.result.current).toMatchObject({ screen: "unlock", pendingMfaFactorId: null, storedEmail: "ana@example.com" });
});

it("a late profile reply keeps the display name the user saved meanwhile", async () => {
  let answerProfile!: (profile: unknown) => void;
  answers.cloud_fetch_profile = () => new Promise((resolve) => (answerProfile = resolve));
  answers.vault_set_setting = null;
  answers.cloud_set_display_name = null;
  const hook = renderHook(() => useVault());
  await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
  let unlocking!: Promise<void>;
  act(() => void (unlocking = hook.result.current.unlock("master-pass")));
  await waitFor(() => expect(calls).toContain("cloud_fetch_profile"));
  await act(() => hook.result.current.updateDisplayName("Ana nueva"));
  await act(async () => {
    answerProfile({ display_name: "Ana vieja", avatar_url: "" });
    await unlocking;
  });
  expect(hook.result.current.displayName).toBe("Ana nueva");
});

describe("idle lock", () => {
  it.each([
    ["1", true],
    ["abc", false],
    ["0", false],
    ["-2", false],
    ["", false],
  ])("auto_lock_minutes %j locks after a quiet minute: %s", async (setting, locks) => {
    answers.vault_get_setting = ({ key }: Record<string, unknown>) => (key === "auto_lock_minutes" ? setting : null);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const hook = await unlocked();
    await act(async () => vi.advanceTimersByTime(59_000));
    expect(hook.result.current.screen).toBe("main");
    await act(async () => vi.advanceTimersByTime(2_000));
    expect(hook.result.current.screen).toBe(locks ? "unlock" : "main");
    expect(calls.includes("vault_lock")).toBe(locks);
  });

  it("stands on its own: a failing avatar read still leaves it on", async () => {
    answers.vault_get_setting = ({ key }: Record<string, unknown>) => (key === "auto_lock_minutes" ? "1" : null);
    answers.vault_get_avatar = () => Promise.reject("Error de base de datos: disk I/O error");
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const hook = await unlocked();
    await act(async () => vi.advanceTimersByTime(61_000));
    expect(hook.result.current.screen).toBe("unlock");
  });

  it("a value longer than a timer can count waits instead of locking at once", async () => {
    answers.vault_get_setting = ({ key }: Record<string, unknown>) => (key === "auto_lock_minutes" ? "40000" : null);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const hook = await unlocked();
    await act(async () => vi.advanceTimersByTime(60_000));
    expect(hook.result.current.screen).toBe("main");
    expect(calls).not.toContain("vault_lock");
  });

  it("is forgotten on sign-out with the last breach check, so the next account's vault inherits neither", async () => {
    sessionStorage.setItem("tv.hibp.lastCheck", JSON.stringify({ hits: [{ id: 1, hit_count: 3 }], at: 1 }));
    answers.vault_get_setting = ({ key }: Record<string, unknown>) => (key === "auto_lock_minutes" ? "1" : null);
    answers.cloud_logout = null;
    const hook = await unlocked();
    expect(hook.result.current.autoLockMin).toBe(1);
    await act(() => hook.result.current.logout());
    expect(hook.result.current.autoLockMin).toBe(0);
    // Nor the last breach check, whose entry ids name other entries there.
    expect(sessionStorage.getItem("tv.hibp.lastCheck")).toBeNull();
  });

  it("activity in the window restarts the wait", async () => {
    answers.vault_get_setting = ({ key }: Record<string, unknown>) => (key === "auto_lock_minutes" ? "1" : null);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const hook = await unlocked();
    await act(async () => vi.advanceTimersByTime(50_000));
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown")));
    await act(async () => vi.advanceTimersByTime(50_000));
    expect(hook.result.current.screen).toBe("main");
    await act(async () => vi.advanceTimersByTime(11_000));
    expect(hook.result.current.screen).toBe("unlock");
  });
});

it("an unlock failing with an expired session returns to sign-in; a wrong password stays", async () => {
  const hook = renderHook(() => useVault());
  await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
  answers.vault_restore_session = () => Promise.reject("Contraseña incorrecta");
  await act(() => hook.result.current.unlock("wrong"));
  expect(hook.result.current).toMatchObject({ screen: "unlock", error: "Contraseña incorrecta", storedEmail: "ana@example.com" });
  answers.vault_restore_session = () => Promise.reject("Tu sesión cloud ha caducado. Inicia sesión de nuevo.");
  await act(() => hook.result.current.unlock("right"));
  expect(hook.result.current).toMatchObject({ screen: "login", storedEmail: null });
  expect(hook.result.current.error).toContain("caducado");
});

it("a sign-in answering a factor id goes to the second factor, whose code opens the vault", async () => {
  answers.vault_get_stored_session_info = null;
  answers.cloud_login = "factor-1";
  answers.cloud_mfa_challenge = "challenge-1";
  const verified: unknown[] = [];
  answers.cloud_mfa_verify = (args: Record<string, unknown>) => void verified.push(args);
  answers.trigger_sync = { uploaded: 0, downloaded: 0, deleted: 0, errors: 0 };
  const hook = renderHook(() => useVault());
  await waitFor(() => expect(hook.result.current.screen).toBe("login"), { timeout: 15_000 });
  await act(() => hook.result.current.login("ana@example.com", "pw"));
  expect(hook.result.current).toMatchObject({ screen: "mfa-login", pendingMfaFactorId: "factor-1" });
  await act(() => hook.result.current.completeMfaLogin("123456"));
  expect(verified).toEqual([{ factorId: "factor-1", challengeId: "challenge-1", code: "123456" }]);
  expect(hook.result.current).toMatchObject({ screen: "main", pendingMfaFactorId: null });
  await waitFor(() => expect(calls).toContain("trigger_sync"));
});

describe("the sync status once a pass the page started has ended", () => {
  it("a failed sync on demand shows the error and the status the pass left", async () => {
    const hook = await unlocked();
    answers.trigger_sync = () => Promise.reject("Error del servidor: 503");
    answers.get_sync_status = { state: "Error", last_sync: null, error: "Error del servidor: 503" };
    await act(() => hook.result.current.triggerSync());
    expect(hook.result.current.error).toBe("Error del servidor: 503");
    expect(hook.result.current.syncStatus.state).toBe("Error");
  });

  it("the pass after the second factor replaces the status read before it", async () => {
    answers.vault_get_stored_session_info = null;
    answers.cloud_login = "factor-1";
    answers.cloud_mfa_challenge = "challenge-1";
    answers.cloud_mfa_verify = null;
    answers.get_sync_status = { state: "Syncing", last_sync: null, error: null };
    let endPass!: () => void;
    answers.trigger_sync = () =>
      new Promise((resolve) => {
        endPass = () => {
          answers.get_sync_status = { state: "Ok", last_sync: "2026-12-16T07:00:00+00:00", error: null };
          resolve({ uploaded: 0, downloaded: 0, deleted: 0, errors: 0 });
        };
      });
    const hook = renderHook(() => useVault());
    await waitFor(() => expect(hook.result.current.screen).toBe("login"), { timeout: 15_000 });
    await act(() => hook.result.current.login("ana@example.com", "pw"));
    await act(() => hook.result.current.completeMfaLogin("123456"));
    await waitFor(() => expect(calls).toContain("trigger_sync"), { timeout: 15_000 });
    expect(hook.result.current.syncStatus.state).toBe("Syncing");
    await act(async () => endPass());
    await waitFor(() => expect(hook.result.current.syncStatus.state).toBe("Ok"), { timeout: 15_000 });
  });
});

describe("a change of the sync status the native side announces", () => {
  it("reads the status alone, also when no row changed", async () => {
    const hook = await unlocked();
    calls.length = 0;
    answers.get_sync_status = { state: "Error", last_sync: null, error: "La contraseña maestra se cambió en otro dispositivo: desbloquea con la nueva contraseña maestra" };
    await emit("sync-status-changed");
    await waitFor(() => expect(hook.result.current.syncStatus.state).toBe("Error"));
    expect(calls).toEqual(["get_sync_status"]);
  });

  it("shows the latest status asked for when two reads answer out of order", async () => {
    const hook = await unlocked();
    const replies: Array<(status: unknown) => void> = [];
    answers.get_sync_status = () => new Promise((resolve) => replies.push(resolve));
    await emit("sync-status-changed");
    await emit("sync-status-changed");
    await waitFor(() => expect(replies).toHaveLength(2));
    await act(async () => replies[1]({ state: "Ok", last_sync: null, error: null }));
    await act(async () => replies[0]({ state: "Syncing", last_sync: null, error: null }));
    expect(hook.result.current.syncStatus.state).toBe("Ok");
  });

  it("reads nothing while the vault is not open", async () => {
    const hook = renderHook(() => useVault());
    await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
    await emit("sync-status-changed");
    expect(calls).not.toContain("get_sync_status");
  });
});

describe("opening the vault asks for its lists before the main window is drawn", () => {
  /** The hook on the unlock screen, with the list's answer held until the test gives it. */
  async function unlockingWithListHeld() {
    const lists: Array<(list: Entry[]) => void> = [];
    answers.get_entries = () => new Promise((resolve) => lists.push(resolve));
    // Every state the hook was rendered in: screen and list together.
    const seen: Array<{ screen: string; titles: string[] }> = [];
    const hook = renderHook(() => {
      const vault = useVault();
      seen.push({ screen: vault.screen, titles: vault.entries.map((e) => e.title) });
      return vault;
    });
    await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
    let unlocking!: Promise<void>;
    act(() => void (unlocking = hook.result.current.unlock("master-pass")));
    await waitFor(() => expect(lists).toHaveLength(1));
    return { hook, lists, seen, unlocking: () => unlocking };
  }

  it("and draws it once, with the whole list, when the list has answered", async () => {
    const { hook, lists, seen, unlocking } = await unlockingWithListHeld();
    expect(hook.result.current.screen).toBe("unlock");
    await act(async () => {
      lists[0]([entry(2, "Correo"), entry(1, "Banco")]);
      await unlocking();
    });
    expect(hook.result.current.screen).toBe("main");
    const main = seen.filter((s) => s.screen === "main");
    expect(main.length).toBeGreaterThan(0);
    for (const state of main) expect(state.titles).toEqual(["Banco", "Correo"]);
  });

  it.each([
    ["a tray lock", async () => emit("tray-lock"), "unlock"],
    ["an expired session", async () => emit("cloud-session-expired"), "login"],
  ])("%s while the list is on its way keeps the window closed and the list out", async (_name, close, screen) => {
    const { hook, lists, unlocking } = await unlockingWithListHeld();
    await close();
    await act(async () => {
      lists[0]([entry(1, "Banco")]);
      await unlocking();
    });
    await waitFor(() => expect(hook.result.current.screen).toBe(screen));
    expectNothingDecrypted(hook.result.current);
  });

  it("a pass announced while the list is on its way reads it again, and the later read shows", async () => {
    const { hook, lists, unlocking } = await unlockingWithListHeld();
    await emit("entries-synced");
    await waitFor(() => expect(lists).toHaveLength(2));
    await act(async () => {
      lists[1]([entry(1, "Banco"), entry(3, "Nube")]);
      lists[0]([entry(1, "Banco")]);
      await unlocking();
    });
    await waitFor(() => expect(hook.result.current.entries.map((e) => e.title)).toEqual(["Banco", "Nube"]));
    expect(hook.result.current.screen).toBe("main");
  });

  it("a list slower than the wait draws the window without it, and the list fills it when it answers", async () => {
    const { hook, lists, unlocking } = await unlockingWithListHeld();
    await waitFor(() => expect(hook.result.current.screen).toBe("main"), { timeout: OPEN_WAIT_MS + 2000 });
    expect(hook.result.current.entries).toEqual([]);
    await act(async () => {
      lists[0]([entry(1, "Banco")]);
      await unlocking();
    });
    expect(hook.result.current.entries.map((e) => e.title)).toEqual(["Banco"]);
  });

  it("a failing list draws the window with the failure's text", async () => {
    answers.get_categories = () => Promise.reject("Vault bloqueado");
    const hook = renderHook(() => useVault());
    await waitFor(() => expect(hook.result.current.screen).toBe("unlock"), { timeout: 15_000 });
    await act(() => hook.result.current.unlock("master-pass"));
    expect(hook.result.current.screen).toBe("main");
    expect(hook.result.current.error).toBe("Vault bloqueado");
  });
});
