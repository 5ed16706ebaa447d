// What the entry list shows with no row to show: no favourites, no search results, or an empty
// vault. The split view's narrow pane says it in one line; the wider views explain, and for an
// empty vault offer a first entry or an import.

import { useTranslation } from "react-i18next";
import { FAVORITES_SELECTION } from "../../lib/entries";

export function EmptyList({ selection, searchText, narrow, emptyVault, onNew, onImport }: {
  selection: string | null;
  searchText: string;
  narrow: boolean;
  emptyVault: boolean;
  onNew: () => void;
  onImport: () => void;
}) {
  const { t } = useTranslation();
  const favourites = selection === FAVORITES_SELECTION;
  return (
    <div className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center text-overlay0" data-empty>
      <div className="text-4xl">{favourites ? "★" : "🔑"}</div>
      <div className="text-sm font-semibold text-subtext1">
        {favourites ? t("mainWindow.empty.noFavorites") : searchText !== "" ? t("mainWindow.empty.noResults") : t("mainWindow.empty.noEntries")}
      </div>
      {!narrow ? (
        <div className="max-w-xs text-xs">
          {favourites ? t("mainWindow.empty.noFavoritesDesc") : searchText !== "" ? t("mainWindow.empty.noResultsDesc") : t("mainWindow.empty.noEntriesDesc")}
        </div>
      ) : null}
      {!narrow && emptyVault && (
        <div className="flex gap-2">
          <button type="button" className="rounded-lg bg-mauve px-3 py-1.5 text-xs font-semibold text-base" onClick={onNew}>
            + {t("mainWindow.empty.addCta")}
          </button>
          <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs" onClick={onImport}>
            {t("mainWindow.empty.importCta")}
          </button>
        </div>
      )}
    </div>
  );
}
