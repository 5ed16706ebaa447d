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
    answers.import_encrypted_backup = recording("import_encrypted_backup", { added: 3, left_out: 1, already_present: 2 });
    await expect(act(() => hook.result.current.restoreBackup("TVBK.1.x", "clave"))).resolves.toEqual({ added: 3, left_out: 1, already_present: 2 });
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

describe("a search drawn from the rows the page holds", () => {
  const ids = (list: Entry[]) => list.map((e) => e.id);
  beforeEach(() => {
    answers.get_entry_list_stamp = "1.7";
    answers.get_entries = (args: Record<string, unknown>) =>
      args.search === "" ? [entry(1, "Banco"), entry(2, "Correo"), entry(3, "Banca")] : [entry(3, "Banca (leída de nuevo)")];
  });

  it("shows exactly the rows whose ids the native search answers, in the list's order, and reads no rows", async () => {
    const hook = await loaded();
    answers.search_entry_ids = recording("search_entry_ids", { stamp: "1.7", ids: [3, 1] });
    await act(() => hook.result.current.search(null, "ban"));
    expect(sent.search_entry_ids).toEqual([{ category: null, search: "ban", stamp: "1.7" }]);
    expect(titles(hook)).toEqual(["Banca", "Banco"]);
    expect(reads()).toBe(0);
    answers.search_entry_ids = { stamp: "1.7", ids: [] };
    await act(() => hook.result.current.search("Otra", "zzz"));
    expect(ids(hook.result.current.entries)).toEqual([]);
    expect(reads()).toBe(0);
  });

  it.each([
    ["the vault changed since the rows were read", { stamp: "1.8", ids: null }],
    ["an id the page does not hold", { stamp: "1.7", ids: [3, 4] }],
  ])("reads the narrowed rows whole when %s", async (_name, answer) => {
    const hook = await loaded();
    answers.search_entry_ids = answer;
    await act(() => hook.result.current.search(null, "ban"));
    expect(titles(hook)).toEqual(["Banca (leída de nuevo)"]);
    expect(reads()).toBe(1);
  });

  it("without a stamp for the rows held, or after the vault was forgotten, asks no ids", async () => {
    answers.get_entry_list_stamp = () => Promise.reject("El vault está bloqueado");
    const hook = await loaded();
    answers.search_entry_ids = recording("search_entry_ids", { stamp: "1.7", ids: [1] });
    await act(() => hook.result.current.search(null, "ban"));
    answers.get_entry_list_stamp = "1.7";
    await act(() => hook.result.current.refreshAll());
    act(() => hook.result.current.forget());
    await act(() => hook.result.current.search(null, "ban"));
    expect(sent.search_entry_ids).toBeUndefined();
    expect(titles(hook)).toEqual(["Banca (leída de nuevo)"]);
  });

  it("a narrowed answer asked before a later search is not shown", async () => {
    const hook = await loaded();
    let settle: (v: unknown) => void = () => {};
    answers.search_entry_ids = () => new Promise((resolve) => (settle = resolve));
    let first!: Promise<void>;
    act(() => void (first = hook.result.current.search(null, "ban")));
    answers.search_entry_ids = { stamp: "1.7", ids: [2] };
    await act(() => hook.result.current.search(null, "cor"));
    settle({ stamp: "1.7", ids: [1, 3] });
    await act(() => first);
    expect(titles(hook)).toEqual(["Correo"]);
  });
});

describe("the rows held for searches", () => {
  it("stay through a reload that keeps the search, and are replaced by the next whole read", async () => {
    answers.get_entry_list_stamp = "2.1";
    answers.get_entries = (args: Record<string, unknown>) => (args.search === "" ? [entry(1, "Banco"), entry(2, "Correo")] : [entry(2, "Correo")]);
    const hook = await loaded();
    await act(() => hook.result.current.refreshAll(null, "cor"));
    answers.search_entry_ids = recording("search_entry_ids", { stamp: "2.1", ids: [1] });
    await act(() => hook.result.current.search(null, "ban"));
    expect(titles(hook)).toEqual(["Banco"]);
    answers.get_entry_list_stamp = "2.2";
    answers.get_entries = [entry(1, "Banco nuevo"), entry(2, "Correo")];
    await act(() => hook.result.current.refreshAll());
    answers.search_entry_ids = recording("search_entry_ids", { stamp: "2.2", ids: [1] });
    await act(() => hook.result.current.search(null, "ban"));
    expect(sent.search_entry_ids.map((a) => a.stamp)).toEqual(["2.1", "2.2"]);
    expect(titles(hook)).toEqual(["Banco nuevo"]);
  });
});

describe("the list after the person's own changes", () => {
  // Each change, with the list narrowed first by a category and a search text.
  it.each([
    ["an add", "add_entry", (h: Hooked) => h.addEntry(parsed("Tienda"))],
    ["an edit", "update_entry", (h: Hooked) => h.updateEntry(1, parsed("Banco Norte"))],
    ["a delete", "delete_entry", (h: Hooked) => h.deleteEntry(2)],
    ["a restore from the trash", "restore_entry", (h: Hooked) => h.restore(3)],
    ["a bulk delete", "delete_entry", (h: Hooked) => h.deleteEach([1, 2])],
    ["a restored backup", "import_encrypted_backup", (h: Hooked) => h.restoreBackup("TVBK", "clave")],
  ])("after %s it is read again with the search and category it was last asked for", async (_name, cmd, run) => {
    const hook = await loaded();
    answers[cmd] = { added: 0, left_out: 0 };
    answers.get_entries = recording("get_entries", [entry(1, "Banco")]);
    await act(() => hook.result.current.search("Trabajo", "banco"));
    sent.get_entries = [];
    await act(async () => void (await run(hook.result.current)));
    await waitFor(() => expect(sent.get_entries).toEqual([expect.objectContaining({ category: "Trabajo", search: "banco" })]));
    expect(titles(hook)).toEqual(["Banco"]);
  });

  it("a renamed or deleted category is left out of the read after it, the search kept", async () => {
    const hook = await loaded();
    answers.rename_category = null;
    answers.get_entries = recording("get_entries", [entry(1, "Banco")]);
    await act(() => hook.result.current.search("Trabajo", "banco"));
    sent.get_entries = [];
    await act(() => hook.result.current.renameCategory("Trabajo", "Oficina"));
    expect(sent.get_entries).toEqual([expect.objectContaining({ category: null, search: "banco" })]);
  });
});

describe("the opened vault's first read, in two parts", () => {
  const fav = (id: number, title: string): Entry => ({ ...entry(id, title), is_favorite: true });
  // The native side picks the first rows by the page's own order; the rest comes in its order.
  const FIRST = [entry(2, "_nota"), entry(3, "ábaco"), fav(9, "Zorro")];
  const REST = [entry(1, "Árbol"), entry(5, "banco"), entry(4, "Banco"), entry(6, "Zeta")];
  let settleRest: ((rest: unknown) => void) | undefined;
  let failRest: (text: string) => void;

  beforeEach(() => {
    settleRest = undefined;
    answers.get_entries_first = recording("get_entries_first", { first: FIRST, total: 7, stamp: "3.1", rest: "t0k3n" });
    answers.get_entries_rest = recording(
      "get_entries_rest",
      () => new Promise((resolve, reject) => ((settleRest = resolve), (failRest = reject))),
    );
    answers.get_entry_list_stamp = "3.2";
  });
  const opened = async () => {
    const hook = renderHook(() => useEntries({ isShown: () => true, setError: (text) => errors.push(text), firstScreenRows: () => 3 }));
    await act(() => hook.result.current.refreshAll());
    return hook;
  };
  const whole = ["Zorro", "_nota", "ábaco", "Árbol", "banco", "Banco", "Zeta"];
  const restAsked = () => waitFor(() => expect(calls).toContain("get_entries_rest"));

  it("draws the rows that fit first, then the whole list with those rows where they were", async () => {
    const hook = await opened();
    const drawn = titles(hook);
    expect(drawn).toEqual(["Zorro", "_nota", "ábaco"]);
    expect(hook.result.current.contentRevision).toBe(0);
    expect(sent.get_entries_first).toEqual([
      { first: 3, category: null, search: "", order: "name-asc", collation: new Intl.Collator().resolvedOptions().locale },
    ]);
    await restAsked();
    expect(sent.get_entries_rest).toEqual([{ token: "t0k3n" }]);
    await act(async () => settleRest!(REST));
    expect(titles(hook)).toEqual(whole);
    expect(titles(hook).slice(0, drawn.length)).toEqual(drawn);
    expect(hook.result.current.contentRevision).toBe(1);
    expect(reads()).toBe(0);

    // One read: a search is drawn from those rows by the stamp taken before it, and the next
    // reload is a whole read again.
    answers.search_entry_ids = recording("search_entry_ids", { stamp: "3.1", ids: [9, 5] });
    await act(() => hook.result.current.search(null, "o"));
    expect(sent.search_entry_ids).toEqual([{ category: null, search: "o", stamp: "3.1" }]);
    expect(titles(hook)).toEqual(["Zorro", "banco"]);
    await act(() => hook.result.current.refreshAll());
    expect(reads()).toBe(1);
    expect(sent.get_entries_first).toHaveLength(1);
  });

  it("a list that fits the first part is whole at once", async () => {
    answers.get_entries_first = { first: FIRST, total: 3, stamp: "3.1", rest: null };
    const hook = await opened();
    expect(titles(hook)).toEqual(["Zorro", "_nota", "ábaco"]);
    expect(hook.result.current.contentRevision).toBe(1);
    expect(calls).not.toContain("get_entries_rest");
  });

  it.each([
    ["the vault is forgotten", (h: Hooked) => void h.forget(), [] as string[]],
    ["a search is asked", (h: Hooked) => void h.search(null, "zz"), ["Zz (buscada)"]],
  ])("drops the rest when %s before it arrives", async (_name, between, shown) => {
    answers.get_entries = (args: Record<string, unknown>) => (args.search === "zz" ? [entry(7, "Zz (buscada)")] : []);
    const hook = await opened();
    await act(async () => between(hook.result.current));
    // Asked or not by now, an answer to it shows nothing.
    await act(() => new Promise((resolve) => setTimeout(resolve, 300)));
    await act(async () => settleRest?.(REST));
    expect(titles(hook)).toEqual(shown);
    expect(hook.result.current.contentRevision).toBe(0);
  });

  it("reads the list whole again when the rest is gone or the vault changed since the first part", async () => {
    answers.get_entries = recording("get_entries", [entry(3, "ábaco"), entry(5, "banco")]);
    const hook = await opened();
    await restAsked();
    await act(async () => failRest("La lista cambió desde que se leyó"));
    await waitFor(() => expect(titles(hook)).toEqual(["ábaco", "banco"]));
    expect(sent.get_entries).toEqual([{ category: null, search: "", columns: true }]);
    expect(hook.result.current.contentRevision).toBe(1);
    expect(errors).toEqual([]);
    answers.search_entry_ids = recording("search_entry_ids", { stamp: "3.2", ids: [5] });
    await act(() => hook.result.current.search(null, "b"));
    expect(sent.search_entry_ids).toEqual([{ category: null, search: "b", stamp: "3.2" }]);
  });

  it("after the vault is forgotten and opened again, asks the first rows again", async () => {
    const hook = await opened();
    await restAsked();
    await act(async () => settleRest!(REST));
    act(() => hook.result.current.forget());
    await act(() => hook.result.current.refreshAll());
    expect(sent.get_entries_first).toHaveLength(2);
    expect(titles(hook)).toEqual(["Zorro", "_nota", "ábaco"]);
  });
});
