import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { connectFakeNative, type FakeNative } from "../contract/fakeNative";
import { DEFAULT_SHORTCUTS, initI18n, SHORTCUTS_STORAGE_KEY } from "../shortcuts";
import type { Entry, HealthReport } from "../types";
import { useDevicePreferences } from "./useDevicePreferences";
import { SYNC_STATUS_EVENT } from "./useEntries";
import { ACCOUNT_CHANGED_EVENT, healthProblemCount, useMainWindowEffects } from "./useMainWindowEffects";

let fake: FakeNative;
let messages: unknown[];

beforeAll(() => {
  localStorage.setItem("tolvarium_lang", "es");
  initI18n();
});
beforeEach(() => {
  localStorage.clear();
  messages = [];
  fake = connectFakeNative({
    "plugin:dialog|message": (args: Record<string, unknown>) => {
      messages.push(args.message);
      return true;
    },
    get_favicon_service_url: "",
    vault_get_setting: null,
    team_list_categories: [],
  });
});
afterEach(cleanup);

describe("the quick-access shortcut change", () => {
  it("a refused shortcut brings the previous set back, in state and in storage, and says why", async () => {
    fake.answers.set_quickaccess_shortcut = () => Promise.reject("el atajo está en uso");
    const { result } = renderHook(() => useDevicePreferences());
    await act(() => result.current.changeShortcuts({ ...DEFAULT_SHORTCUTS, quickAccess: "Ctrl+Alt+K" }));
    expect(result.current.shortcuts).toEqual(DEFAULT_SHORTCUTS);
    expect(JSON.parse(localStorage.getItem(SHORTCUTS_STORAGE_KEY)!)).toEqual(DEFAULT_SHORTCUTS);
    expect(messages).toEqual(["No se pudo registrar el atajo: el atajo está en uso. Otra app puede tenerlo en uso."]);
  });

  it("changing only another shortcut registers nothing natively", async () => {
    const { result } = renderHook(() => useDevicePreferences());
    await act(() => result.current.changeShortcuts({ ...DEFAULT_SHORTCUTS, lock: "Ctrl+Shift+L" }));
    expect(fake.calls).not.toContain("set_quickaccess_shortcut");
    expect(result.current.shortcuts.lock).toBe("Ctrl+Shift+L");
  });
});

describe("the main window's start-up", () => {
  const entry = { id: 1, title: "a" } as Entry;
  const report = (weak: number[], old: number[], reused: number[][]): HealthReport =>
    ({ weak_ids: weak, old_ids: old, reused_groups: reused, breached_ids: [9] }) as unknown as HealthReport;
  const inputs = (entries: Entry[], screenProtection = false, contentRevision = 1) => ({
    entries, contentRevision, passwordMaxAge: 90, screenProtection, onScreenProtectionRefused: () => {}, shortcuts: DEFAULT_SHORTCUTS,
  });

  it("counts weak, old and reused passwords, each reused entry once, breaches not at all", () => {
    expect(healthProblemCount(report([1, 2], [2], [[3, 4], [4, 5]]))).toBe(6);
  });

  it("without screen protection or a changed shortcut nothing is sent for them", async () => {
    renderHook(() => useMainWindowEffects(inputs([])));
    await waitFor(() => expect(fake.calls).toContain("team_list_categories"));
    expect(fake.calls).not.toContain("set_content_protection");
    expect(fake.calls).not.toContain("set_quickaccess_shortcut");
    expect(fake.calls).not.toContain("vault_health");
  });

  it("notifies about problems once per showing, while the badge follows every new reading of the vault", async () => {
    fake.answers.vault_health = report([1], [], []);
    fake.answers["plugin:notification|is_permission_granted"] = true;
    const notes: unknown[] = [];
    fake.answers["plugin:notification|notify"] = (args: Record<string, unknown>) => notes.push(args.options);
    const { result, rerender } = renderHook((props) => useMainWindowEffects(props), { initialProps: inputs([entry]) });
    await waitFor(() => expect(result.current.healthBadgeCount).toBe(1));
    fake.answers.vault_health = report(Array.from({ length: 100 }, (_, i) => i), [], []);
    rerender(inputs([{ ...entry }], false, 2));
    await waitFor(() => expect(result.current.healthBadgeCount).toBe(100));
    expect(notes).toEqual([{ title: "Tolvarium — Alerta de seguridad", body: "1 contraseña con problemas de seguridad detectada." }]);
  });

  it("asks only for the screen protection before the first frame with the rows is painted, then the rest", async () => {
    fake.answers.vault_health = report([1], [], []);
    fake.answers.set_content_protection = null;
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal("requestAnimationFrame", (callback: FrameRequestCallback) => frames.push(callback));
    try {
      const { result } = renderHook(() => useMainWindowEffects(inputs([entry], true)));
      await act(async () => {});
      // The first frame shows the rows: it is drawn protected.
      expect(fake.calls).toStrictEqual(["set_content_protection"]);
      // The frame is painted: its callbacks run, and a task queued from them runs after it.
      await act(async () => frames.splice(0).forEach((callback) => callback(0)));
      await waitFor(() => expect(result.current.healthBadgeCount).toBe(1));
      expect(fake.calls).toEqual(expect.arrayContaining(["get_favicon_service_url", "team_list_categories", "vault_get_setting", "vault_health"]));
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("a search's narrower list, or none, does not check the vault's health again", async () => {
    fake.answers.vault_health = report([1], [], []);
    const { result, rerender } = renderHook((props) => useMainWindowEffects(props), { initialProps: inputs([entry, { ...entry, id: 2 }]) });
    await waitFor(() => expect(result.current.healthBadgeCount).toBe(1));
    rerender(inputs([entry]));
    rerender(inputs([]));
    rerender(inputs([entry]));
    await act(async () => {});
    expect(fake.calls.filter((c) => c === "vault_health")).toHaveLength(1);
  });
});

describe("when the team list is read", () => {
  const inputs = { entries: [], contentRevision: 1, passwordMaxAge: 90, screenProtection: false, onScreenProtectionRefused: () => {}, shortcuts: DEFAULT_SHORTCUTS };
  const teamReads = () => fake.calls.filter((c) => c === "team_list_categories").length;
  const emit = (event: string) => act(async () => fake.inbox.deliverEvent({ event, payload: null }));
  let visibility: DocumentVisibilityState;
  beforeEach(() => {
    visibility = "visible";
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  });

  it("at the showing, at a focus and when another writer moved the account's stamp; a status change or a hidden window reads nothing", async () => {
    const { result } = renderHook(() => useMainWindowEffects(inputs));
    await waitFor(() => expect(teamReads()).toBe(1));
    await emit(SYNC_STATUS_EVENT);
    expect(teamReads()).toBe(1);
    await emit(ACCOUNT_CHANGED_EVENT);
    await waitFor(() => expect(teamReads()).toBe(2));
    visibility = "hidden";
    await emit(ACCOUNT_CHANGED_EVENT);
    expect(teamReads()).toBe(2);
    visibility = "visible";
    await act(async () => void window.dispatchEvent(new Event("focus")));
    await waitFor(() => expect(teamReads()).toBe(3));
    fake.answers.team_list_categories = [{ id: "t1", name: "Oficina", enc_key: "k" }];
    await act(() => result.current.readTeams());
    expect(result.current.teamCategories).toEqual([{ id: "t1", name: "Oficina", enc_key: "k" }]);
  });
});
