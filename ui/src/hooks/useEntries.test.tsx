import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { connectFakeNative, type Answer } from "../contract/fakeNative";
import type { Entry, EntryInput, TeamCategory } from "../types";
import { useEntries } from "./useEntries";

let answers: Record<string, Answer>;
let calls: string[];
let sent: Record<string, Record<string, unknown>[]>;
let errors: (string | null)[];

const entry = (id: number, title: string): Entry => ({ id, title, is_favorite: false, updated_at: "", created_at: "" }) as Entry;
const parsed = (title: string) => ({ title }) as Required<EntryInput>;

/** An answer that also records the arguments it was called with. */
const recording = (cmd: string, answer: unknown) => (args: Record<string, unknown>) => {
  (sent[cmd] ??= []).push(args);
  return typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
};

beforeEach(() => {
  sent = {};
  errors = [];
  answers = {
    get_entries: [entry(1, "Banco"), entry(2, "Correo")],
    get_categories: ["General"],
    get_sync_status: { state: "Ok", last_sync: null, error: null },
    get_recent_entries: [],
    get_all_tags: [],
  };
  calls = connectFakeNative(answers).calls;
});
afterEach(cleanup);

async function loaded() {
  const hook = renderHook(() => useEntries({ isShown: () => true, setError: (text) => errors.push(text) }));
  await act(() => hook.result.current.refreshAll());
  calls.length = 0;
  return hook;
}
const titles = (hook: Awaited<ReturnType<typeof loaded>>) => hook.result.current.entries.map((e) => e.title);
type Hooked = ReturnType<typeof useEntries>;
const reads = () => calls.filter((c) => c === "get_entries").length;

describe("an entry back from the trash", () => {
  it("is in the list after one read of the lists", async () => {
    const hook = await loaded();
    answers.restore_entry = recording("restore_entry", null);
    answers.get_entries = [entry(1, "Banco"), entry(2, "Correo"), entry(3, "Archivo")];
    await act(() => hook.result.current.restore(3));
    await waitFor(() => expect(titles(hook)).toEqual(["Archivo", "Banco", "Correo"]));
    expect(sent.restore_entry).toEqual([{ id: 3 }]);
    expect(reads()).toBe(1);
  });

  it("that the vault refuses rejects with its text and leaves the lists unread", async () => {
    const hook = await loaded();
    answers.restore_entry = () => Promise.reject("La bóveda está bloqueada");
    await expect(act(() => hook.result.current.restore(3))).rejects.toBe("La bóveda está bloqueada");
    expect(reads()).toBe(0);
    expect(titles(hook)).toEqual(["Banco", "Correo"]);
    expect(errors).toEqual([]);
  });
});

describe("imports into the local vault", () => {
  it.each([
    ["parsed entries, in one batch", "import_entries", (h: Hooked) => h.importEntries([parsed("A"), parsed("B")]), 2, { entries: JSON.stringify([parsed("A"), parsed("B")]) }],
    ["the vault's own CSV", "import_entries_csv", (h: Hooked) => h.importFile("csv", "title\nA"), 1, { content: "title\nA" }],
    ["a Bitwarden export", "import_bitwarden", (h: Hooked) => h.importFile("bitwarden", "{}"), 4, { content: "{}" }],
  ])("%s answer the vault's count and show what they added", async (_name, cmd, run, count, args) => {
    const hook = await loaded();
    answers[cmd] = recording(cmd, count);
    answers.get_entries = [entry(1, "Banco"), entry(2, "Correo"), entry(9, "Nueva")];
    let answered: unknown;
    await act(async () => void (answered = await run(hook.result.current)));
    expect(answered).toBe(count);
    expect(sent[cmd]).toEqual([args]);
    await waitFor(() => expect(titles(hook)).toContain("Nueva"));
    expect(reads()).toBe(1);
  });

  it("a backup restored answers what it added and left out", async () => {
    const hook = await loaded();
    answers.import_encrypted_backup = recording("import_encrypted_backup", { added: 3, left_out: 1 });
    await expect(act(() => hook.result.current.restoreBackup("TVBK.1.x", "clave"))).resolves.toEqual({ added: 3, left_out: 1 });
    expect(sent.import_encrypted_backup).toEqual([{ content: "TVBK.1.x", backupPassword: "clave" }]);
    await waitFor(() => expect(reads()).toBe(1));
  });

  it("no parsed entries: nothing is sent and nothing read", async () => {
    const hook = await loaded();
    await expect(act(() => hook.result.current.importEntries([]))).resolves.toBe(0);
    expect(calls).toEqual([]);
  });

  it("a batch the vault cannot write rejects with its text", async () => {
    const hook = await loaded();
    answers.import_entries = () => Promise.reject("disco lleno");
    await expect(act(() => hook.result.current.importEntries([parsed("A")]))).rejects.toBe("disco lleno");
    expect(reads()).toBe(0);
  });
});

describe("bulk changes", () => {
  it("a delete goes on past a failure, names it with the native text and reads the lists once", async () => {
    const hook = await loaded();
    answers.delete_entry = recording("delete_entry", ({ id }: Record<string, unknown>) => (id === 2 ? Promise.reject("no existe") : null));
    answers.get_entries = [entry(2, "Correo")];
    let outcome: unknown;
    await act(async () => void (outcome = await hook.result.current.deleteEach([1, 2, 3])));
    expect(outcome).toEqual({ failed: [{ id: 2, error: "no existe" }], reloaded: true });
    expect(sent.delete_entry).toEqual([{ id: 1 }, { id: 2 }, { id: 3 }]);
    expect(reads()).toBe(1);
    expect(titles(hook)).toEqual(["Correo"]);
  });

  it("a move whose reload fails says so, with the list left as it was", async () => {
    const hook = await loaded();
    answers.move_entry_category = recording("move_entry_category", null);
    answers.get_categories = () => Promise.reject("sin conexión");
    let outcome: unknown;
    await act(async () => void (outcome = await hook.result.current.moveEach([1], { category: "Casa" })));
    expect(outcome).toEqual({ failed: [], reloaded: false });
    expect(sent.move_entry_category).toEqual([{ id: 1, category: "Casa" }]);
    expect(titles(hook)).toEqual(["Banco", "Correo"]);
  });

  it("a move to a team category hands each entry to the team with its key", async () => {
    const hook = await loaded();
    answers.team_move_local_entry = recording("team_move_local_entry", null);
    const team = { id: "t1", name: "Equipo", enc_key: "clave-equipo" } as TeamCategory;
    await act(() => hook.result.current.moveEach([1, 2], { team }));
    expect(sent.team_move_local_entry?.map((a) => [a.entryId, a.categoryId, a.encKey])).toEqual([
      [1, "t1", "clave-equipo"],
      [2, "t1", "clave-equipo"],
    ]);
  });
});
