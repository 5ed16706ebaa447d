// The main window's toolbar, on one row at every window width (the words beside the signs go
// before anything wraps): the search box, the team search and send buttons, the type filter, the
// view switch, the sort menu, selection mode and the buttons that open the panels and lock.

import { useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { SortOrder } from "../../hooks/useVault";
import { entryTypeIcon } from "../../lib/entries";
import type { AppShortcuts } from "../../shortcuts";
import type { PanelName } from "../../types";
import { ToolbarButton } from "./ToolbarButton";
import type { EntryListState } from "./useEntryList";

const SORT_ORDERS: { order: SortOrder; key: string }[] = [
  { order: "name-asc", key: "mainWindow.sortOptions.nameAsc" },
  { order: "name-desc", key: "mainWindow.sortOptions.nameDesc" },
  { order: "updated-desc", key: "mainWindow.sortOptions.updatedDesc" },
  { order: "created-desc", key: "mainWindow.sortOptions.createdDesc" },
];
const VIEWS = [
  ["split", "⊟", "mainWindow.views.split"],
  ["grid", "⊞", "mainWindow.views.grid"],
  ["list", "≡", "mainWindow.views.list"],
] as const;
const TYPE_FILTERS = [null, "password", "note", "card", "identity"];

export type ToolbarProps = {
  searchBox: RefObject<HTMLInputElement | null>;
  searchText: string;
  onSearch: (text: string) => void;
  shortcuts: AppShortcuts;
  hasTeams: boolean;
  list: EntryListState;
  sortBy: SortOrder;
  onSort: (order: SortOrder) => void;
  healthBadgeCount: number;
  onOpenPanel: (name: Exclude<PanelName, "team">) => void;
  onLock: () => void;
};

export function Toolbar({ searchBox, searchText, onSearch, shortcuts, hasTeams, list, sortBy, onSort, healthBadgeCount, onOpenPanel, onLock }: ToolbarProps) {
  const { t } = useTranslation();
  const [sortMenu, setSortMenu] = useState(false);
  const tb = "shrink-0 whitespace-nowrap rounded-md px-2 py-1 text-xs text-subtext0 hover:bg-surface0 hover:text-text";
  const sortLabel = t(SORT_ORDERS.find((o) => o.order === sortBy)?.key ?? SORT_ORDERS[0].key);
  const { bulk } = list;
  return (
    <div className="flex flex-nowrap items-center gap-1 border-b border-surface0 bg-mantle px-3 py-2" data-toolbar>
      <input ref={searchBox} type="search" data-tour="search" value={searchText} onChange={(e) => onSearch(e.target.value)}
        placeholder={`${t("mainWindow.searchPlaceholder")} (${shortcuts.search})`}
        className="w-56 min-w-[7rem] shrink rounded-lg border border-surface0 bg-base px-3 py-1.5 text-xs text-text placeholder:text-overlay0 focus:border-mauve focus:outline-none" />
      {hasTeams && <button type="button" className={tb} title={t("teamSearch.buttonTitle")} onClick={() => onOpenPanel("teamSearch")}>👥 ⌕</button>}
      <button type="button" className={tb} title={t("send.buttonTitle")} onClick={() => onOpenPanel("send")}>📤</button>
      <div className="min-w-0 flex-1" />
      <div className="flex shrink-0 rounded-lg bg-base p-0.5">
        {TYPE_FILTERS.map((type) => {
          const label = type === null ? t("mainWindow.all") : entryTypeIcon(type);
          // A screen reader reads the kind in words, not the emoji's own name.
          const spoken = type === null ? label : t(`typeFilter.${type}`);
          return (
            <button key={type ?? "all"} type="button" title={label} aria-label={spoken} aria-pressed={list.typeFilter === type}
              data-type-filter={type ?? "all"} onClick={() => list.setTypeFilter(type)}
              className={`whitespace-nowrap rounded-md px-2 py-0.5 text-xs ${list.typeFilter === type ? "bg-surface0 text-text" : "text-overlay0 hover:text-text"}`}>
              {label}
            </button>
          );
        })}
      </div>
      <div className="flex shrink-0 rounded-lg bg-base p-0.5">
        {VIEWS.map(([mode, icon, key]) => (
          <button key={mode} type="button" title={t(key)} data-view={mode} onClick={() => list.setViewMode(mode)}
            className={`rounded-md px-2 py-0.5 text-xs ${list.viewMode === mode ? "bg-surface0 text-text" : "text-overlay0 hover:text-text"}`}>
            {icon}
          </button>
        ))}
      </div>
      <div className="relative shrink-0">
        <ToolbarButton sign="⇅" word={sortLabel} wordFrom="wider" title={t("mainWindow.sort")} data-sort-button onClick={() => setSortMenu((v) => !v)} />
        {sortMenu && (
          <>
            <div className="fixed inset-0 z-20" onClick={() => setSortMenu(false)} />
            <div className="absolute right-0 z-30 mt-1 w-40 rounded-lg border border-surface0 bg-mantle py-1 shadow-xl" data-sort-menu>
              {SORT_ORDERS.map(({ order, key }) => (
                <button key={order} type="button" data-sort={order}
                  className={`block w-full px-3 py-1.5 text-left text-xs ${sortBy === order ? "bg-surface0 text-mauve" : "hover:bg-hover-dark"}`}
                  onClick={() => { onSort(order); setSortMenu(false); }}>
                  {t(key)}
                </button>
              ))}
            </div>
          </>
        )}
      </div>
      <ToolbarButton sign="☑" word={t("mainWindow.select")} active={bulk.active} title={t("mainWindow.multiSelect")} data-select-mode
        onClick={() => (bulk.active ? bulk.leave() : bulk.enter())} />
      <ToolbarButton sign="⚙" word={t("mainWindow.generate")} title={t("mainWindow.generatorTitle")} onClick={() => onOpenPanel("generator")} />
      <ToolbarButton sign="⇄" word={t("mainWindow.data")} title={t("mainWindow.importExportTitle")} onClick={() => onOpenPanel("importExport")} />
      <ToolbarButton sign="🛡" word={t("mainWindow.health")} data-tour="health" title={t("mainWindow.healthTitle")} onClick={() => onOpenPanel("health")}
        className={`relative ${healthBadgeCount > 99 ? "pr-7" : healthBadgeCount > 0 ? "pr-5" : ""}`}>
        {/* The button's right padding leaves the badge room on its corner, clear of the label. */}
        {healthBadgeCount > 0 && (
          <span className="absolute -top-1 -right-1 rounded-full bg-red px-1 text-[9px] font-bold text-base" data-health-badge>
            {healthBadgeCount > 99 ? "99+" : healthBadgeCount}
          </span>
        )}
      </ToolbarButton>
      <ToolbarButton sign="📋" word={t("mainWindow.audit")} title={t("mainWindow.auditTitle")} onClick={() => onOpenPanel("audit")} />
      <ToolbarButton sign="💾" word={t("mainWindow.backup")} title={t("mainWindow.backupTitle")} onClick={() => onOpenPanel("backup")} />
      <ToolbarButton sign="🔐" word={t("mainWindow.mfa")} title={t("mainWindow.mfaTitle")} onClick={() => onOpenPanel("mfa")} />
      <ToolbarButton sign="✦" word={t("mainWindow.settings")} data-tour="settings" title={t("mainWindow.settings")} onClick={() => onOpenPanel("settings")} />
      <ToolbarButton sign="🗑" word={t("mainWindow.trash")} title={t("mainWindow.trash")} onClick={() => onOpenPanel("trash")} />
      <ToolbarButton sign="🔒" word={t("mainWindow.lock")} title={t("mainWindow.lockTitle", { shortcut: shortcuts.lock })} data-action="lock" onClick={onLock} />
    </div>
  );
}
