// The entry list's selection mode: which entries are ticked, the move target being picked, and
// the bulk delete and move over the ticked ones. Each bulk action runs through the owner of the
// vault's lists (one change per entry, one reload after all of them); the entries it could not
// change are named afterwards with the native reason of each, and selection mode stays on when
// the reload failed.

import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import type { BulkFailure } from "../../hooks/bulkActions";
import { confirmDialog } from "../../hooks/systemDialogs";
import type { VaultState } from "../../hooks/useVault";
import type { Entry, TeamCategory } from "../../types";
import type { BulkFailureKind, UndeletedEntry } from "./BulkDeleteFailures";

/** The prefix of a move target that names a team category (`team:<id>`); any other is a local category. */
const TEAM_TARGET = "team:";

export function useBulkSelection(vault: Pick<VaultState, "entries" | "deleteEach" | "moveEach">, teamCategories: TeamCategory[]) {
  const { t } = useTranslation();
  const [active, setActive] = useState(false);
  const [ticked, setTicked] = useState<Set<number>>(new Set());
  const [moveTarget, setMoveTarget] = useState("");
  const [movePicker, setMovePicker] = useState(false);
  const [failures, setFailures] = useState<UndeletedEntry[]>([]);
  const [failureKind, setFailureKind] = useState<BulkFailureKind>("delete");
  const { entries } = vault;

  const leave = useCallback(() => {
    setActive(false);
    setTicked(new Set());
    setMovePicker(false);
    setMoveTarget("");
  }, []);

  const toggle = (id: number) =>
    setTicked((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const named = (failed: BulkFailure[], list: Entry[]) =>
    failed.map(({ id, error }) => ({ id, error, title: list.find((e) => e.id === id)?.title ?? "" }));

  const run = async (kind: BulkFailureKind, change: (ids: number[]) => Promise<{ failed: BulkFailure[]; reloaded: boolean }>) => {
    setFailures([]);
    setFailureKind(kind);
    // Titles as the list showed them when the action started.
    const shown = entries;
    const { failed, reloaded } = await change([...ticked]);
    setFailures(named(failed, shown));
    if (reloaded) leave();
  };

  const deleteTicked = async () => {
    if (!(await confirmDialog(t("mainWindow.bulkDeleteConfirm", { count: ticked.size })))) return;
    await run("delete", (ids) => vault.deleteEach(ids));
  };

  const moveTicked = async () => {
    if (moveTarget === "") return;
    const toTeam = moveTarget.startsWith(TEAM_TARGET);
    const team = toTeam ? teamCategories.find((c) => c.id === moveTarget.slice(TEAM_TARGET.length)) : undefined;
    if (toTeam && !team) return;
    await run("move", (ids) => vault.moveEach(ids, team ? { team } : { category: moveTarget }));
  };

  return {
    active, ticked, moveTarget, movePicker, failures, failureKind,
    enter: () => setActive(true), leave, toggle, setMoveTarget, toggleMovePicker: () => setMovePicker((v) => !v),
    dismissFailures: () => setFailures([]), deleteTicked, moveTicked,
  };
}

export type BulkSelection = ReturnType<typeof useBulkSelection>;
