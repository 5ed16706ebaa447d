// The entry list's own state: its view (split, grid, list), the type and health filters that
// narrow what the vault's lists hold to the rows shown, the entry shown in the split view's
// detail, the row the keyboard is on, and selection mode with its bulk actions. The main window
// hands it the window's keys while nothing covers the list, and Escape once nothing above the
// list took it.

import { useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { confirmDialog } from "../../hooks/systemDialogs";
import type { VaultState } from "../../hooks/useVault";
import { visibleEntries } from "../../lib/entries";
import type { Entry, TeamCategory } from "../../types";
import { useBulkSelection } from "./useBulkSelection";

export type ViewMode = "split" | "grid" | "list";
export type HealthFilter = { ids: number[]; label: string } | null;

type ListVault = Pick<VaultState, "entries" | "deleteEntry" | "deleteEach" | "moveEach">;

export function useEntryList({ vault, selection, teamCategories, onEdit }: {
  vault: ListVault;
  /** The sidebar's selection (category, tag, favourites), or null for everything. */
  selection: string | null;
  teamCategories: TeamCategory[];
  /** Opens the entry dialog on an entry. */
  onEdit: (entry: Entry) => void;
}) {
  const { t } = useTranslation();
  const [viewMode, setViewMode] = useState<ViewMode>("split");
  const [typeFilter, setTypeFilter] = useState<string | null>(null);
  const [healthFilter, setHealthFilter] = useState<HealthFilter>(null);
  const [detailId, setDetailId] = useState<number | null>(null);
  const [keyboardIndex, setKeyboardIndex] = useState(-1);
  const bulk = useBulkSelection(vault, teamCategories);
  const { entries } = vault;

  const visible = useMemo(
    () => visibleEntries(entries, selection, healthFilter?.ids ?? null, typeFilter),
    [entries, selection, healthFilter, typeFilter],
  );
  // With nothing chosen there is nothing to look for: a new list of 10 000 entries is not scanned
  // before its first rows are drawn.
  const detailEntry = useMemo(
    () => (detailId === null ? null : (entries.find((e) => e.id === detailId) ?? null)),
    [entries, detailId],
  );

  /** Asks before deleting; answers whether the entry was deleted. */
  const deleteOne = async (id: number, fromDetail: boolean) => {
    const title = entries.find((e) => e.id === id)?.title ?? "";
    if (!(await confirmDialog(t("mainWindow.deleteConfirm", { title })))) return false;
    await vault.deleteEntry(id);
    if (fromDetail) setDetailId(null);
    return true;
  };

  const rowClick = (entry: Entry, index: number) => {
    if (bulk.active) return bulk.toggle(entry.id);
    setDetailId(entry.id);
    setKeyboardIndex(index);
  };

  // The window's key handlers read the list as it is drawn now.
  const now = useRef({ viewMode, visible, keyboardIndex, selecting: bulk.active, healthFilter, deleteOne, leave: bulk.leave, onEdit });
  now.current = { viewMode, visible, keyboardIndex, selecting: bulk.active, healthFilter, deleteOne, leave: bulk.leave, onEdit };

  /** The split view's keys (arrows, Delete, Enter) while nothing covers the list and no field has
   *  the focus; answers whether the key was the list's. */
  const handleKey = useCallback((event: KeyboardEvent): boolean => {
    const s = now.current;
    if (s.viewMode !== "split" || s.selecting) return false;
    const count = s.visible.length;
    const index = s.keyboardIndex;
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (count === 0) return true;
      const next = event.key === "ArrowDown" ? Math.min(index + 1, count - 1) : Math.max(index - 1, 0);
      setKeyboardIndex(next);
      setDetailId(s.visible[next].id);
      return true;
    }
    if (event.key === "Delete" && index >= 0 && index < count) {
      void s.deleteOne(s.visible[index].id, true).then((yes) => {
        if (yes) setKeyboardIndex(Math.min(index, count - 2));
      });
      return true;
    }
    if (event.key === "Enter" && index >= 0 && index < count) {
      event.preventDefault();
      s.onEdit(s.visible[index]);
      return true;
    }
    return false;
  }, []);

  /** Escape once nothing above the list took it: selection mode goes first, then the health
   *  filter; answers whether it did anything. */
  const escape = useCallback((): boolean => {
    const s = now.current;
    if (s.selecting) return (s.leave(), true);
    if (s.healthFilter) return (setHealthFilter(null), true);
    return false;
  }, []);

  return {
    viewMode, setViewMode, typeFilter, setTypeFilter, healthFilter, setHealthFilter, visible, detailEntry, detailId,
    keyboardIndex, unfocus: () => setKeyboardIndex(-1), closeDetail: () => setDetailId(null), rowClick, deleteOne,
    handleKey, escape, bulk,
  };
}

export type EntryListState = ReturnType<typeof useEntryList>;
