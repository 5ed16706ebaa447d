// The entry list in its three views: split (a narrow list with the chosen entry's detail beside
// it, driven by the keyboard too), grid (cards) and list (rows). Selection mode ticks rows
// instead of opening them. The rows come from the list's state; the entries' changes go through
// the vault's owner of them.

import type { CSSProperties } from "react";
import { useTranslation } from "react-i18next";
import type { VaultState } from "../../hooks/useVault";
import { entryTypeIcon, FAVORITES_SELECTION, sessionIconUrl } from "../../lib/entries";
import type { Entry, TeamCategory } from "../../types";
import { EmptyList } from "./EmptyList";
import { EntryCard } from "./EntryCard";
import { EntryDetail } from "./EntryDetail";
import { EntryIcon } from "./EntryIcon";
import { GrowingGrid } from "./GrowingGrid";
import { ListBanners } from "./ListBanners";
import { UnreadableDetail, UnreadableRowText } from "./UnreadableEntry";
import type { EntryListState } from "./useEntryList";
import { WindowedList } from "./WindowedList";

const SPLIT_ROW_HEIGHT = 56;
const LIST_ROW_HEIGHT = 40;

export type EntryListProps = {
  list: EntryListState;
  vault: Pick<VaultState, "entries" | "categories" | "error" | "clearError" | "contentRevision" | "toggleFavorite" | "getPassword">;
  teamCategories: TeamCategory[];
  faviconBase: string;
  clipboardClearSec: number;
  /** The sidebar's selection and the search text, for what an empty list says. */
  selection: string | null;
  searchText: string;
  onEdit: (entry: Entry) => void;
  onNew: () => void;
  onImport: () => void;
  onShare: (entry: Entry) => void;
};

export function EntryList(props: EntryListProps) {
  const { t } = useTranslation();
  const { list, vault, faviconBase, clipboardClearSec, onEdit } = props;
  const { bulk, viewMode, visible, keyboardIndex } = list;
  const selecting = bulk.active;
  const toggleFavorite = (id: number) => void vault.toggleFavorite(id);

  const splitRow = (entry: Entry, index: number, style: CSSProperties) => {
    const icon = sessionIconUrl(faviconBase, entry, 24);
    // Selection mode tints the ticked rows alone: the detail's row would read as one more tick.
    const active = !selecting && list.detailId === entry.id;
    const ticked = selecting && bulk.ticked.has(entry.id);
    return (
      <button type="button" data-entry-item={entry.id} onClick={() => list.rowClick(entry, index)} style={style}
        className={`flex w-full items-center gap-3 border-b border-surface0/50 px-3 text-left ${active || ticked ? "bg-surface0" : "hover:bg-hover-dark"} ${keyboardIndex === index ? "ring-1 ring-inset ring-mauve/60" : ""}`}>
        <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-base">
          {selecting ? (ticked ? <span className="text-mauve">☑</span> : "☐") : icon ? (
            <EntryIcon src={icon} className="h-5 w-5" />
          ) : entryTypeIcon(entry.entry_type)}
        </span>
        {entry.unreadable ? <UnreadableRowText entry={entry} /> : (
          <span className="min-w-0 flex-1">
            <span className="block truncate text-[13px] font-medium text-text" data-entry-title>{entry.title}</span>
            {entry.username && <span className="block truncate text-[11px] text-overlay0">{entry.username}</span>}
          </span>
        )}
        {entry.is_favorite && <span className="text-xs text-yellow">★</span>}
        {entry.has_totp && <span className="rounded bg-mauve/15 px-1 text-[10px] font-semibold text-mauve">2FA</span>}
      </button>
    );
  };

  const listRow = (entry: Entry, _index: number, style: CSSProperties) => (
    <div data-entry-item={entry.id} onClick={() => selecting && bulk.toggle(entry.id)} style={style}
      className={`group flex items-center gap-3 border-b border-surface0/50 px-4 text-[13px] ${bulk.ticked.has(entry.id) ? "bg-surface0" : "hover:bg-hover-dark"}`}>
      <span className="w-6 text-center">{selecting ? (bulk.ticked.has(entry.id) ? "☑" : "☐") : entryTypeIcon(entry.entry_type)}</span>
      {entry.unreadable ? <UnreadableRowText entry={entry} /> : (
        <>
          <span className="min-w-0 flex-1 truncate text-text" data-entry-title>{entry.title}</span>
          <span className="max-w-[160px] truncate text-overlay0">{entry.username}</span>
        </>
      )}
      {entry.has_totp && <span className="rounded bg-mauve/15 px-1 text-[10px] font-semibold text-mauve">2FA</span>}
      {!selecting && (
        <span className="hidden gap-1 group-hover:flex">
          {!entry.unreadable && <button type="button" className="px-1 text-overlay0 hover:text-text" onClick={() => onEdit(entry)}>✎</button>}
          <button type="button" className="px-1 text-overlay0 hover:text-red" onClick={() => void list.deleteOne(entry.id, false)}>✕</button>
        </span>
      )}
    </div>
  );

  const gridCard = (entry: Entry) => entry.unreadable && !selecting ? (
    <UnreadableDetail key={entry.id} entry={entry} card onDelete={(id) => void list.deleteOne(id, false)} />
  ) : (
    <EntryCard key={entry.id} entry={entry} onEdit={onEdit} onDelete={(id) => void list.deleteOne(id, false)}
      onToggleFavorite={toggleFavorite} getPassword={vault.getPassword} clipboardClearSeconds={clipboardClearSec}
      faviconBase={faviconBase} selectionMode={selecting} isSelected={bulk.ticked.has(entry.id)} onToggleSelect={bulk.toggle} />
  );

  const banners = (
    <ListBanners list={list} categories={vault.categories} teamCategories={props.teamCategories} error={vault.error} clearError={vault.clearError} />
  );
  const emptyVault = vault.entries.length === 0 && props.searchText === "" && props.selection !== FAVORITES_SELECTION;
  // The window is drawn before the vault's list has answered; until then an empty list says
  // nothing (it would tell the owner of a large vault that it is empty).
  const listRead = vault.contentRevision > 0;
  const empty = listRead ? (
    <EmptyList selection={props.selection} searchText={props.searchText} narrow={viewMode === "split"} emptyVault={emptyVault}
      onNew={props.onNew} onImport={props.onImport} />
  ) : null;

  if (viewMode !== "split") {
    return (
      <div className="flex min-h-0 flex-1 flex-col">
        {banners}
        {visible.length === 0 ? empty : viewMode === "grid" ? (
          <GrowingGrid items={visible} render={gridCard} />
        ) : (
          <WindowedList items={visible} rowHeight={LIST_ROW_HEIGHT} render={listRow} focusIndex={-1} className="flex-1" />
        )}
      </div>
    );
  }
  return (
    <div className="flex min-h-0 flex-1">
      <div className="flex w-[280px] shrink-0 flex-col border-r border-surface0">
        {banners}
        {visible.length === 0 ? empty : (
          <>
            <WindowedList items={visible} rowHeight={SPLIT_ROW_HEIGHT} render={splitRow} focusIndex={keyboardIndex} className="flex-1" />
            <div className="flex shrink-0 justify-center gap-3 border-t border-surface0 px-3 py-1.5 text-[10px] text-overlay0" data-hints>
              <span>{t("mainWindow.hints.navigate")}</span>
              <span>{t("mainWindow.hints.editEnter")}</span>
              <span>{t("mainWindow.hints.deleteTrash")}</span>
            </div>
          </>
        )}
      </div>
      <div className="min-w-0 flex-1">
        {list.detailEntry?.unreadable ? (
          <UnreadableDetail entry={list.detailEntry} onDelete={(id) => void list.deleteOne(id, true)} />
        ) : <EntryDetail entry={list.detailEntry} onEdit={onEdit} onDelete={(id) => void list.deleteOne(id, true)} onToggleFavorite={toggleFavorite}
          onShare={props.onShare} getPassword={vault.getPassword} clipboardClearSec={clipboardClearSec} faviconBase={faviconBase} />}
      </div>
    </div>
  );
}
