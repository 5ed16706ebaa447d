// The main window's left column: what the entry list shows (all, favourites, a category or a
// tag), the recently used entries, the team categories and the account button with the sync
// state. Only the inline rename is its own state; every action goes out through a callback.

import { useState } from "react";
import { useTranslation } from "react-i18next";
import { entryTypeIcon, FAVORITES_SELECTION, TAG_PREFIX } from "../lib/entries";
import type { Entry, SyncStatus, TeamCategory } from "../types";

const SYNC_STATES: Record<string, { icon: string; color: string; word: string }> = {
  Idle: { icon: "○", color: "text-overlay0", word: "sidebar.inactive" },
  Syncing: { icon: "↻", color: "text-yellow", word: "sidebar.syncing" },
  Ok: { icon: "✓", color: "text-green", word: "sidebar.upToDate" },
  Error: { icon: "✕", color: "text-red", word: "sidebar.error" },
};

export type SidebarProps = {
  categories: string[];
  selected: string | null;
  syncStatus: SyncStatus | null;
  avatarUrl: string;
  displayName: string;
  userEmail: string | null;
  recentEntries: Entry[];
  teamCategories: TeamCategory[];
  tags: string[];
  onSelect: (selection: string | null) => void;
  onSelectEntry: (entry: Entry) => void;
  onRenameCategory: (oldName: string, newName: string) => void;
  /** Asks and deletes; the main window confirms first. */
  onDeleteCategory: (name: string) => void;
  onOpenTeamCategory: (category: TeamCategory) => void;
  onOpenCloud: () => void;
};

function Item(props: { active: boolean; activeClass?: string; onClick: () => void; children: React.ReactNode; name?: string }) {
  return (
    <button type="button" data-sidebar-item={props.name} onClick={props.onClick}
      className={`flex w-full items-center gap-2 truncate rounded-md px-2 py-1.5 text-left text-[13px] ${props.active ? `bg-surface0 ${props.activeClass ?? "text-text"}` : "text-subtext0 hover:bg-hover-dark hover:text-text"}`}>
      {props.children}
    </button>
  );
}

const Heading = ({ children }: { children: React.ReactNode }) => (
  <div className="mt-4 mb-1 px-2 text-[10px] font-semibold uppercase tracking-wider text-overlay0">{children}</div>
);

export function Sidebar(props: SidebarProps) {
  const { t } = useTranslation();
  const [renaming, setRenaming] = useState<string | null>(null);
  const [renameText, setRenameText] = useState("");
  const sync = SYNC_STATES[props.syncStatus?.state ?? ""] ?? SYNC_STATES.Idle;
  const initial = (props.displayName || props.userEmail || "?").charAt(0).toUpperCase();

  const commitRename = () => {
    const next = renameText.trim();
    if (renaming !== null && next !== "" && next !== renaming) props.onRenameCategory(renaming, next);
    setRenaming(null);
  };

  return (
    <aside data-tour="sidebar" className="flex w-[13rem] shrink-0 flex-col overflow-y-auto border-r border-surface0 bg-mantle px-2 py-3">
      <div className="mb-3 flex items-center gap-2 px-2 text-sm font-semibold">🔐 {t("common.appName")}</div>
      <Item name="all" active={props.selected === null} onClick={() => props.onSelect(null)}>
        ▤ {t("sidebar.allEntries")}
      </Item>
      <Item name="favorites" active={props.selected === FAVORITES_SELECTION} activeClass="text-yellow" onClick={() => props.onSelect(FAVORITES_SELECTION)}>
        ★ {t("sidebar.favorites")}
      </Item>
      {props.recentEntries.length > 0 && (
        <>
          <Heading>{t("sidebar.recent")}</Heading>
          {props.recentEntries.map((e) => (
            <button key={e.id} type="button" onClick={() => props.onSelectEntry(e)}
              className="flex w-full items-center gap-2 truncate rounded-md px-2 py-1 text-left text-xs text-subtext0 hover:bg-hover-dark">
              {entryTypeIcon(e.entry_type)} <span className="truncate">{e.title}</span>
            </button>
          ))}
        </>
      )}
      {props.categories.length > 0 && (
        <>
          <Heading>{t("sidebar.categories")}</Heading>
          {props.categories.map((c) =>
            renaming === c ? (
              <input key={c} autoFocus value={renameText} onChange={(e) => setRenameText(e.target.value)} onBlur={commitRename}
                onKeyDown={(e) => {
                  if (e.key === "Enter") commitRename();
                  if (e.key === "Escape") setRenaming(null);
                }}
                className="w-full rounded-md border border-mauve bg-base px-2 py-1 text-[13px] text-text focus:outline-none" />
            ) : (
              <div key={c} className="group relative">
                <Item name={`category:${c}`} active={props.selected === c} onClick={() => props.onSelect(c)}>
                  <span className="text-overlay0">▸</span> <span className="truncate">{c}</span>
                </Item>
                <div className="absolute top-1 right-1 hidden gap-1 group-hover:flex">
                  <button type="button" title={t("sidebar.rename")} className="px-1 text-xs text-overlay0 hover:text-text"
                    onClick={() => { setRenaming(c); setRenameText(c); }}>✎</button>
                  <button type="button" title={t("sidebar.deleteCategory")} className="px-1 text-xs text-overlay0 hover:text-red"
                    onClick={() => props.onDeleteCategory(c)}>✕</button>
                </div>
              </div>
            ),
          )}
        </>
      )}
      {props.tags.length > 0 && (
        <>
          <Heading>{t("sidebar.tags")}</Heading>
          {props.tags.map((tag) => (
            <Item key={tag} name={`tag:${tag}`} active={props.selected === TAG_PREFIX + tag} activeClass="text-green" onClick={() => props.onSelect(TAG_PREFIX + tag)}>
              #{tag}
            </Item>
          ))}
        </>
      )}
      {props.teamCategories.length > 0 && (
        <>
          <Heading>{t("sidebar.teamCategories")}</Heading>
          {props.teamCategories.map((c) => (
            <Item key={c.id} name={`team:${c.name}`} active={false} onClick={() => props.onOpenTeamCategory(c)}>
              <span className="text-blue">👥 {c.name}</span>
            </Item>
          ))}
        </>
      )}
      <div className="mt-auto border-t border-surface0 pt-3">
        <button type="button" data-action="account" onClick={props.onOpenCloud} className="flex w-full items-center gap-2 rounded-md px-2 py-1.5 hover:bg-hover-dark">
          {props.avatarUrl ? (
            <img src={props.avatarUrl} alt="" className="h-[1.75rem] w-[1.75rem] rounded-full" />
          ) : (
            <span className="flex h-[1.75rem] w-[1.75rem] items-center justify-center rounded-full bg-gradient-to-br from-mauve to-blue text-xs font-bold text-base">
              {initial}
            </span>
          )}
          <span className="flex flex-col text-left">
            <span className="text-xs text-text">{t("sidebar.cloud")}</span>
            <span className="text-[11px] text-overlay0">
              {t("sidebar.sync")} <span className={sync.color} data-sidebar-sync={props.syncStatus?.state ?? ""}>{sync.icon} {t(sync.word)}</span>
            </span>
          </span>
        </button>
      </div>
    </aside>
  );
}
