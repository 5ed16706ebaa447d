// The bars above the entry list: selection mode with its bulk actions and move picker, the
// health filter, the vault's error line and what the last bulk action could not do. The split
// view's narrow pane gets the short labels.

import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";
import type { TeamCategory } from "../../types";
import { BulkDeleteFailures } from "./BulkDeleteFailures";
import type { EntryListState } from "./useEntryList";

export type ListBannersProps = {
  list: EntryListState;
  categories: string[];
  teamCategories: TeamCategory[];
  error: string | null;
  clearError: () => void;
};

export function ListBanners({ list, categories, teamCategories, error, clearError }: ListBannersProps) {
  const { t } = useTranslation();
  const { bulk, viewMode, healthFilter } = list;
  const narrow = viewMode === "split";
  return (
    <>
      {bulk.active && (
        <div className="flex items-center gap-2 border-b border-surface0 bg-mauve/10 px-3 py-2 text-xs" data-selection-bar>
          <span className="flex-1">{bulk.ticked.size > 0 ? t("mainWindow.selected", { count: bulk.ticked.size }) : t("mainWindow.clickToSelect")}</span>
          {bulk.ticked.size > 0 && (
            <>
              <button type="button" className="rounded bg-surface0 px-2 py-1" onClick={bulk.toggleMovePicker}>
                {narrow ? t("mainWindow.move") : t("mainWindow.moveToCategory")}
              </button>
              <button type="button" className="rounded bg-red/15 px-2 py-1 text-red" onClick={() => void bulk.deleteTicked()}>{t("mainWindow.bulkDelete")}</button>
            </>
          )}
          <button type="button" className="px-1 text-overlay0" onClick={bulk.leave}>{narrow ? "✕" : `✕ ${t("common.cancel")}`}</button>
        </div>
      )}
      {bulk.active && bulk.movePicker && bulk.ticked.size > 0 && (
        <div className="flex gap-2 border-b border-surface0 px-3 py-2">
          <select name="move_target" value={bulk.moveTarget} onChange={(e) => bulk.setMoveTarget(e.target.value)}
            className="flex-1 rounded-md border border-surface0 bg-base px-2 py-1 text-xs">
            <option value="">{t("mainWindow.selectCategory")}</option>
            <optgroup label={t("mainWindow.localCategoriesGroup")}>
              {categories.map((c) => <option key={c} value={c}>{c}</option>)}
            </optgroup>
            {teamCategories.length > 0 && (
              <optgroup label={t("mainWindow.teamCategoriesGroup")}>
                {teamCategories.map((c) => <option key={c.id} value={`team:${c.id}`}>👥 {c.name}</option>)}
              </optgroup>
            )}
          </select>
          <button type="button" className="rounded bg-mauve px-2 text-xs font-semibold text-base disabled:opacity-50" data-action="move-apply"
            disabled={bulk.moveTarget === ""} onClick={() => void bulk.moveTicked()}>{narrow ? t("common.ok") : t("mainWindow.move")}</button>
        </div>
      )}
      {healthFilter && (
        <div className="flex items-center gap-2 border-b border-surface0 bg-yellow/10 px-3 py-2 text-xs text-yellow">
          <span className="flex-1">🛡 {narrow ? `${healthFilter.label} (${list.visible.length})` : t("mainWindow.filterLabel", { label: healthFilter.label, count: list.visible.length })}</span>
          <button type="button" onClick={() => list.setHealthFilter(null)}>{narrow ? "✕" : `✕ ${t("mainWindow.removeFilter")}`}</button>
        </div>
      )}
      {error && (
        <div className="flex items-center gap-2 border-b border-red/30 bg-red/10 px-3 py-2 text-xs text-red" role="alert" data-error-bar>
          <span className="flex-1">{nativeText(error)}</span>
          <button type="button" onClick={clearError}>✕</button>
        </div>
      )}
      <BulkDeleteFailures kind={bulk.failureKind} failures={bulk.failures} onDismiss={bulk.dismissFailures} />
    </>
  );
}
