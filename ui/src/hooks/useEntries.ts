// useEntries: the one owner of the open vault's decrypted lists and of every change to its
// entries. Screens and panels never call an entry command and then ask for a reload: they call
// the actions below, and this hook decides what is read again afterwards.
//
// State: entries (Entry[] in display order: favourites first, then `sortBy`), contentRevision
// (raised each time the whole vault was read again; a search leaves it; 0 while the vault just
// opened has not been read yet), categories, syncStatus, recentEntries (5), allTags, sortBy.
//
// Invariants:
// - Of the list reads in flight only the one asked last is shown: every change ends in a read, a
//   sync pass the page hears of asks one, and an answer asked before them never puts back what
//   they changed. Every reload after a change (the person's own, or a pass's) asks for what the
//   list was last asked for (its search and category): the list always shows what the search
//   box and the chosen category say.
// - After `forget()` every list is empty, and a read asked before it is dropped when it answers:
//   nothing decrypted lingers once the vault is locked or left.
// - A search shows exactly the rows the native search answers. It is drawn from the rows of the
//   last whole read when the native side says, by the stamp read just before them, that the
//   vault's entries have not changed since; otherwise the narrowed rows are read whole.
// - The first read of an opened vault's whole list comes in two parts of one native read: the rows
//   that fit the window (`firstScreenRows`), drawn as soon as they are in, then the rest, after
//   which the list is the whole read in display order with the rows already drawn where they were.
//   The rest is asked once the first rows are painted.
//   The rest counts as part of the same read: it shows only while that read is the last one asked
//   and the vault was not forgotten since; when the native side no longer has it (expired, or the
//   entries changed since the read) the list is read whole again. contentRevision rises once the
//   whole list is in.
// - A change that fails leaves the lists as they were; its text goes to `setError` (entry form
//   changes) or is thrown to the caller (trash, import, bulk changes), as each caller shows it.

import { useCallback, useMemo, useRef, useState } from "react";
import { api } from "../api";
import type { FirstEntries } from "../api/first-entries";
import type { ParsedEntry } from "../lib/importers";
import type { Entry, EntryInput, SyncStatus, TeamCategory } from "../types";
import { changeEach, type BulkFailure } from "./bulkActions";
import { useAppEvent } from "./useAppEvent";

export type SortOrder = "name-asc" | "name-desc" | "updated-desc" | "created-desc";
/** Where a bulk move takes the ticked entries: a local category, or a team's (they leave the vault). */
export type MoveTarget = { category: string } | { team: TeamCategory };
/** A bulk change's failures (native text of each), and whether the one reload after it succeeded. */
export type BulkOutcome = { failed: BulkFailure[]; reloaded: boolean };

/** The application event the native side sends after each change of the sync status. */
export const SYNC_STATUS_EVENT = "sync-status-changed";
const INITIAL_SYNC: SyncStatus = { state: "Idle", last_sync: null, error: null };
const ignore = () => {};
const errorText = (thrown: unknown) => String(thrown);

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

/** The rows of `held` (in its order) whose ids are `ids`, or null when one of the ids is not among
 *  them: a row the page does not hold cannot be drawn from what it holds. */
export function rowsOf(held: readonly Entry[], ids: readonly number[]): Entry[] | null {
  const wanted = new Set(ids);
  const rows = held.filter((e) => wanted.has(e.id));
  return rows.length === wanted.size ? rows : null;
}

export type EntriesOptions = {
  /** Whether the open vault is on screen now; events heard otherwise read nothing. */
  isShown: () => boolean;
  /** The screen's one error line. */
  setError: (text: string | null) => void;
  /** How many rows the opened vault's first read asks for before the rest; absent: one part. */
  firstScreenRows?: () => number;
};

/** Resolves once the frames now due are painted: two frames on, so that the main window, whose
 *  rendering React schedules as a task of its own, is on screen before. A window that draws no
 *  frames (hidden) goes on after a short while. */
function afterPaint(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame !== "function") return void setTimeout(resolve, 0);
    const fallback = setTimeout(resolve, 200);
    requestAnimationFrame(() =>
      requestAnimationFrame(() => {
        clearTimeout(fallback);
        setTimeout(resolve, 0);
      }),
    );
  });
}

/** The locale the page's own title comparison (localeCompare) sorts by. */
const collationLocale = () => new Intl.Collator().resolvedOptions().locale;

export function useEntries({ isShown, setError, firstScreenRows }: EntriesOptions) {
  const [entries, setEntries] = useState<Entry[]>([]);
  const [contentRevision, setContentRevision] = useState(0);
  const [categories, setCategories] = useState<string[]>([]);
  const [syncStatus, setSyncStatus] = useState<SyncStatus>(INITIAL_SYNC);
  const [sortBy, setSortBy] = useState<SortOrder>("name-asc");
  const [recentEntries, setRecentEntries] = useState<Entry[]>([]);
  const [allTags, setAllTags] = useState<string[]>([]);

  const sortRef = useRef(sortBy);
  // Bumped whenever the decrypted lists are forgotten; a read started before is not applied.
  const closedGeneration = useRef(0);
  const statusReadsAsked = useRef(0);
  // Every read of the entry list (a search, a reload) is numbered as it is asked, and only the
  // latest one asked shows. The reads of the other lists count among the reloads alone.
  const listReads = useRef(0);
  const fullReads = useRef(0);
  const listQuery = useRef<{ category: string | null; search: string }>({ category: null, search: "" });
  const listReadsPending = useRef(0);
  // The rows of the last whole read (no search text) in display order, with the stamp of the
  // vault's entries asked just before them: while the native stamp stands, they are its rows.
  const heldRows = useRef<{ stamp: string; rows: Entry[] } | null>(null);
  // Whether the vault opened last has had its whole list asked for; the first time is in two parts.
  const wholeAsked = useRef(false);

  const forget = useCallback(() => {
    closedGeneration.current++;
    heldRows.current = null;
    wholeAsked.current = false;
    setEntries([]);
    setContentRevision(0);
    setCategories([]);
    setRecentEntries([]);
    setAllTags([]);
  }, []);

  /** Asks for the entry list; `latest` tells, once it answered, whether no read was asked since. */
  const readList = useCallback((category: string | null, text: string) => {
    listQuery.current = { category, search: text };
    const asked = ++listReads.current;
    listReadsPending.current++;
    const list = api.getEntries(category, text).finally(() => listReadsPending.current--);
    return { list, latest: () => asked === listReads.current };
  }, []);

  /** The other lists of a reload, applied while no later reload was asked; false otherwise. */
  const applyOtherLists = useCallback(
    (full: number, statusAsked: number, cats: string[], sync: SyncStatus, recent: Entry[], tags: string[]) => {
      if (full !== fullReads.current) return false;
      setCategories(cats);
      // A status read asked after this one (an announced change) may have answered first.
      if (statusAsked === statusReadsAsked.current) setSyncStatus(sync);
      setRecentEntries(recent);
      setAllTags(tags);
      return true;
    },
    [],
  );

  /** The first rows of the whole list, numbered as a list read: the rest follows from the same read. */
  const readFirstRows = useCallback((count: number) => {
    listQuery.current = { category: null, search: "" };
    const asked = ++listReads.current;
    listReadsPending.current++;
    const first = api
      .getEntriesFirst(count, null, "", sortRef.current, collationLocale())
      .finally(() => listReadsPending.current--);
    return { first, latest: () => asked === listReads.current };
  }, []);

  const refreshAll = useCallback(async (category?: string | null, search?: string) => {
    const generation = closedGeneration.current;
    const whole = (search ?? "") === "";
    const inParts = whole && (category ?? null) === null && firstScreenRows !== undefined && !wholeAsked.current;
    if (whole && (category ?? null) === null) wholeAsked.current = true;
    if (inParts) return refreshInParts(firstScreenRows());
    // Asked before the list, so that the command thread (which runs requests in arrival order)
    // reads it first: the stamp can only be older than the rows, which then count as stale.
    const stamp = whole ? api.getEntryListStamp().catch(() => null) : Promise.resolve(null);
    const read = readList(category ?? null, search ?? "");
    const full = ++fullReads.current;
    const statusAsked = ++statusReadsAsked.current;
    const [list, cats, sync, recent, tags, listStamp] = await Promise.all([
      read.list,
      api.getCategories(),
      api.getSyncStatus(),
      api.getRecentEntries(5).catch((): Entry[] => []),
      api.getAllTags().catch((): string[] => []),
      stamp,
    ]);
    if (generation !== closedGeneration.current) return;
    if (read.latest()) {
      const rows = inDisplayOrder(list, sortRef.current);
      setEntries(rows);
      // A narrowed reload leaves the rows held: their stamp tells whether they are still current.
      if (whole) heldRows.current = listStamp === null ? null : { stamp: listStamp, rows };
    }
    if (applyOtherLists(full, statusAsked, cats, sync, recent, tags)) setContentRevision((n) => n + 1);
    // refreshInParts reads refs, state setters and callbacks that never change alone.
  }, [readList, applyOtherLists, firstScreenRows]);

  /** The opened vault's first whole read: the rows that fit the window, then the rest of that
   *  read, which this answers without waiting for. */
  async function refreshInParts(count: number) {
    const generation = closedGeneration.current;
    const read = readFirstRows(count);
    const full = ++fullReads.current;
    const statusAsked = ++statusReadsAsked.current;
    const [first, cats, sync, recent, tags] = await Promise.all([
      read.first,
      api.getCategories(),
      api.getSyncStatus(),
      api.getRecentEntries(5).catch((): Entry[] => []),
      api.getAllTags().catch((): string[] => []),
    ]);
    if (generation !== closedGeneration.current) return;
    const latest = read.latest();
    if (latest) setEntries(inDisplayOrder(first.rows, sortRef.current));
    const others = applyOtherLists(full, statusAsked, cats, sync, recent, tags);
    if (!latest) return;
    if (first.rest === null) return complete(first, [], others);
    void followRest(first, first.rest, read.latest, generation, full);
  }

  /** The whole list of a read in two parts, in display order: the first rows lead in ties, as
   *  they were drawn; the rows held for searches when the read's stamp is known. */
  function complete(first: FirstEntries, rest: Entry[], raise: boolean) {
    const rows = inDisplayOrder(first.rows.concat(rest), sortRef.current);
    setEntries(rows);
    heldRows.current = first.stamp === null ? null : { stamp: first.stamp, rows };
    if (raise) setContentRevision((n) => n + 1);
  }

  async function followRest(first: FirstEntries, token: string, latest: () => boolean, generation: number, full: number) {
    const current = () => generation === closedGeneration.current && latest();
    listReadsPending.current++;
    let rest: Entry[] | null = null;
    try {
      // Asked once the first rows are painted: the rest's megabytes, parsed and sorted on this
      // thread, would otherwise hold back the very frame that shows them.
      await afterPaint();
      if (!current()) return;
      rest = await api.getEntriesRest(token).catch(() => null);
    } finally {
      listReadsPending.current--;
    }
    if (!current()) return;
    // Gone or changed since the read: the rows drawn may be gone too, so all is read again.
    if (rest === null) return void refreshAsAskedRef.current().catch((thrown: unknown) => setError(errorText(thrown)));
    complete(first, rest, full === fullReads.current);
  }

  /** Reloads with what the list was last asked for, for a reload the user did not ask for. */
  const refreshAsAsked = useCallback(() => {
    const { category, search: text } = listQuery.current;
    return refreshAll(category, text);
  }, [refreshAll]);
  const refreshAsAskedRef = useRef(refreshAsAsked);
  refreshAsAskedRef.current = refreshAsAsked;

  /** The list alone: a search or another category changes nothing else the vault shows, and the
   *  narrowed rows need not wait for four more reads queued behind it on the native side. */
  const search = useCallback(async (category: string | null | undefined, text: string) => {
    const generation = closedGeneration.current;
    const held = heldRows.current;
    if (held) {
      listQuery.current = { category: category ?? null, search: text };
      const asked = ++listReads.current;
      listReadsPending.current++;
      const answer = await api
        .searchEntryIds(held.stamp, category ?? null, text)
        .catch(() => null)
        .finally(() => listReadsPending.current--);
      if (generation !== closedGeneration.current || asked !== listReads.current) return;
      // The rows held now (a sort chosen meanwhile re-ordered them), while still of that stamp.
      const now = heldRows.current;
      const narrowed = answer?.ids && now?.stamp === held.stamp ? rowsOf(now.rows, answer.ids) : null;
      if (narrowed) return void setEntries(narrowed);
    }
    const read = readList(category ?? null, text);
    const list = await read.list;
    if (generation !== closedGeneration.current || !read.latest()) return;
    setEntries(inDisplayOrder(list, sortRef.current));
  }, [readList]);

  /** The status as the native side recorded it once a pass this page started has ended, also
   *  when the pass failed and nothing else was reloaded. A failed read keeps what is shown. */
  const readSyncStatus = useCallback(async () => {
    const generation = closedGeneration.current;
    const asked = ++statusReadsAsked.current;
    const status = await api.getSyncStatus().catch(() => null);
    if (status && generation === closedGeneration.current && asked === statusReadsAsked.current) setSyncStatus(status);
  }, []);

  // The native side announces every change of the sync status (a background pass that failed
  // without touching a row included): the sidebar and the account panel follow it.
  useAppEvent(SYNC_STATUS_EVENT, () => {
    if (isShown()) void readSyncStatus();
  });

  // A sync pass changed local rows: the open window shows the vault as it is now, still narrowed
  // by what the list was last asked for.
  useAppEvent("entries-synced", () => {
    if (isShown()) void refreshAsAsked().catch(ignore);
  });

  /** Runs a change of entries or categories, then reloads everything, the list as last asked for
   *  (`categoryGone`: without its category, which the change renamed or deleted); failures become
   *  the error. */
  const changeThenRefresh = useCallback(
    async (change: () => Promise<unknown>, clearFirst: boolean, categoryGone = false): Promise<boolean> => {
      if (clearFirst) setError(null);
      try {
        await change();
        await (categoryGone ? refreshAll(null, listQuery.current.search) : refreshAsAsked());
        return true;
      } catch (thrown) {
        setError(errorText(thrown));
        return false;
      }
    },
    [refreshAll, refreshAsAsked, setError],
  );

  /** Runs a change whose failure the caller shows; once it is done the lists are read again,
   *  without the caller waiting for it (a failed reload keeps what is shown). */
  const changeThenReload = useCallback(
    async <T,>(change: () => Promise<T>): Promise<T> => {
      const result = await change();
      void refreshAsAsked().catch(ignore);
      return result;
    },
    [refreshAsAsked],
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
    async (oldName: string, newName: string) => void (await changeThenRefresh(() => api.renameCategory(oldName, newName), false, true)),
    [changeThenRefresh],
  );
  const deleteCategory = useCallback(
    async (name: string) => void (await changeThenRefresh(() => api.deleteCategory(name), false, true)),
    [changeThenRefresh],
  );

  /** An entry back from the trash; rejects with the native text, and the lists stay. */
  const restore = useCallback((id: number) => changeThenReload(() => api.restoreEntry(id)).then(ignore), [changeThenReload]);
  // Deleted entries are in none of the lists shown: deleting them for good reads nothing again.
  const purge = useCallback((id: number) => api.purgeEntry(id).then(ignore), []);
  const emptyTrash = useCallback(() => api.emptyTrash(), []);

  /** Parsed entries added in one batch: all of them or, when the vault cannot write, none. */
  const importEntries = useCallback(
    async (parsed: ParsedEntry[]): Promise<number> =>
      parsed.length === 0 ? 0 : changeThenReload(() => api.importEntries(JSON.stringify(parsed))),
    [changeThenReload],
  );
  /** A file the vault reads itself (its own CSV, or a Bitwarden export). */
  const importFile = useCallback(
    (format: "csv" | "bitwarden", text: string) =>
      changeThenReload(() => (format === "csv" ? api.importEntriesCsv(text) : api.importBitwarden(text))),
    [changeThenReload],
  );
  const restoreBackup = useCallback(
    (text: string, password: string) => changeThenReload(() => api.importEncryptedBackup(text, password)),
    [changeThenReload],
  );

  /** One change per id in turn, then one reload of everything. */
  const changeEachThenRefresh = useCallback(
    async (ids: readonly number[], change: (id: number) => Promise<unknown>): Promise<BulkOutcome> => {
      const failed = await changeEach(ids, change);
      const reloaded = await refreshAsAsked().then(() => true, () => false);
      return { failed, reloaded };
    },
    [refreshAsAsked],
  );
  const deleteEach = useCallback(
    (ids: readonly number[]) => changeEachThenRefresh(ids, (id) => api.deleteEntry(id)),
    [changeEachThenRefresh],
  );
  const moveEach = useCallback(
    (ids: readonly number[], target: MoveTarget) =>
      changeEachThenRefresh(ids, (id) =>
        "team" in target ? api.teamMoveLocalEntry(id, target.team.id, target.team.enc_key) : api.moveEntryCategory(id, target.category)),
    [changeEachThenRefresh],
  );

  /** A pass the user asked for; the list it reloads keeps its search and category. */
  const triggerSync = useCallback(async () => {
    try {
      await api.triggerSync();
      await refreshAsAsked();
    } catch (thrown) {
      setError(errorText(thrown));
      await readSyncStatus();
    }
  }, [refreshAsAsked, readSyncStatus, setError]);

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
  }, [search, setError]);

  const updateSort = useCallback((order: SortOrder) => {
    sortRef.current = order;
    setSortBy(order);
    const held = heldRows.current;
    if (held) heldRows.current = { ...held, rows: inDisplayOrder(held.rows, order) };
    setEntries((list) => inDisplayOrder(list, order));
  }, []);

  return useMemo(
    () => ({
      entries, contentRevision, categories, syncStatus, sortBy, recentEntries, allTags,
      forget, refreshAll, search, readSyncStatus, triggerSync, getPassword,
      addEntry, updateEntry, deleteEntry, toggleFavorite, renameCategory, deleteCategory, updateSort,
      restore, purge, emptyTrash, importEntries, importFile, restoreBackup, deleteEach, moveEach,
    }),
    [
      entries, contentRevision, categories, syncStatus, sortBy, recentEntries, allTags,
      forget, refreshAll, search, readSyncStatus, triggerSync, getPassword,
      addEntry, updateEntry, deleteEntry, toggleFavorite, renameCategory, deleteCategory, updateSort,
      restore, purge, emptyTrash, importEntries, importFile, restoreBackup, deleteEach, moveEach,
    ],
  );
}

export type EntriesState = ReturnType<typeof useEntries>;
