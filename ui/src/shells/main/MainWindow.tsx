// The frame of the unlocked vault: sidebar, toolbar, the entry list in one of three views, the
// floating new-entry button, the entry dialog and the panels. It keeps no entry data of its own:
// lists and changes come from the vault state it is given.

import { Suspense, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { nativeText } from "../../i18n/nativeMessages";
import { api } from "../../api";
import { mayClose } from "../../components/closeGuard";
import { reloadableLazy } from "../../components/reloadableLazy";
import { Sidebar } from "../../components/Sidebar";
import { EntryDialog } from "../../dialogs/entry/EntryDialog";
import { confirmDialog } from "../../hooks/systemDialogs";
import { useDevicePreferences } from "../../hooks/useDevicePreferences";
import { useMainWindowEffects } from "../../hooks/useMainWindowEffects";
import type { SortOrder, VaultState } from "../../hooks/useVault";
import { entryTypeIcon, faviconUrl, FAVORITES_SELECTION, queryCategory, visibleEntries } from "../../lib/entries";
import { matchesShortcut } from "../../shortcuts";
import type { Entry, EntryInput, PanelName, PanelPropsByName, SendPanelProps, TeamCategory } from "../../types";
import { BulkDeleteFailures, type BulkFailureKind, type UndeletedEntry } from "./BulkDeleteFailures";
import { changeEach } from "./bulkActions";
import { EntryCard } from "./EntryCard";
import { EntryDetail } from "./EntryDetail";
import { EntryIcon } from "./EntryIcon";
import { GrowingGrid } from "./GrowingGrid";
import { MainPanel } from "./MainPanel";
import { ToolbarButton } from "./ToolbarButton";
import { TOUR_STEPS } from "./tourSteps";
import { WindowedList } from "./WindowedList";

const OnboardingTour = reloadableLazy(() => import("../../screens/onboarding"));

export const SEARCH_DEBOUNCE_MS = 180;
const SPLIT_ROW_HEIGHT = 56;
const LIST_ROW_HEIGHT = 40;

/** The panels opened by a flag, in the order Escape closes them; the second factor, team search
 *  and send panels close themselves, and the team category panel is opened on a category. */
type FlagPanel = Exclude<PanelName, "team">;
const ESCAPE_ORDER: FlagPanel[] = ["generator", "cloud", "settings", "importExport", "health", "trash", "audit", "backup"];
const FLAG_PANELS: FlagPanel[] = [...ESCAPE_ORDER, "mfa", "teamSearch", "send"];
/** Every panel covers the list: while one is open, the list's keys (arrows, Delete, Enter) are not
 *  the list's to take. */
const BLOCKS_NAVIGATION: FlagPanel[] = FLAG_PANELS;

const SORT_ORDERS: { order: SortOrder; key: string }[] = [
  { order: "name-asc", key: "mainWindow.sortOptions.nameAsc" },
  { order: "name-desc", key: "mainWindow.sortOptions.nameDesc" },
  { order: "updated-desc", key: "mainWindow.sortOptions.updatedDesc" },
  { order: "created-desc", key: "mainWindow.sortOptions.createdDesc" },
];

type DialogState = { kind: "closed" } | { kind: "new" } | { kind: "edit"; entry: Entry };
type HealthFilter = { ids: number[]; label: string } | null;
type ViewMode = "split" | "grid" | "list";

export default function MainWindow({ vault }: { vault: VaultState }) {
  const { t } = useTranslation();
  const [dialog, setDialog] = useState<DialogState>({ kind: "closed" });
  const [open, setOpen] = useState<Partial<Record<FlagPanel, boolean>>>({});
  const [openTeam, setOpenTeam] = useState<TeamCategory | null>(null);
  const [sendPrefill, setSendPrefill] = useState<Omit<SendPanelProps, "onClose"> | null>(null);
  const [sortMenu, setSortMenu] = useState(false);
  const prefs = useDevicePreferences();
  const { clipboardClearSec, passwordMaxAge, shortcuts } = prefs;

  const [selection, setSelection] = useState<string | null>(null);
  const [searchText, setSearchText] = useState("");
  const [typeFilter, setTypeFilter] = useState<string | null>(null);
  const [viewMode, setViewMode] = useState<ViewMode>("split");
  const [detailId, setDetailId] = useState<number | null>(null);
  const [keyboardIndex, setKeyboardIndex] = useState(-1);
  const [healthFilter, setHealthFilter] = useState<HealthFilter>(null);
  const [selectionMode, setSelectionMode] = useState(false);
  const [selectedIds, setSelectedIds] = useState<Set<number>>(new Set());
  const [moveTarget, setMoveTarget] = useState("");
  const [movePicker, setMovePicker] = useState(false);
  const [undeleted, setUndeleted] = useState<UndeletedEntry[]>([]);
  const [bulkFailureKind, setBulkFailureKind] = useState<BulkFailureKind>("delete");
  const searchBox = useRef<HTMLInputElement>(null);
  const searchTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const { entries } = vault;
  const effects = useMainWindowEffects({
    entries, contentRevision: vault.contentRevision, passwordMaxAge, screenProtection: prefs.screenProtection,
    onScreenProtectionRefused: prefs.refuseScreenProtection, shortcuts,
  });
  const { teamCategories, setTeamCategories, healthBadgeCount, faviconBase } = effects;
  // A team the account no longer belongs to (removed by its owner, deleted, or left elsewhere)
  // goes at once, with the entries and copy buttons its panel showed.
  useEffect(() => {
    if (openTeam && !teamCategories.some((c) => c.id === openTeam.id)) setOpenTeam(null);
  }, [teamCategories, openTeam]);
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

  const leaveSelectionMode = useCallback(() => {
    setSelectionMode(false);
    setSelectedIds(new Set());
    setMovePicker(false);
    setMoveTarget("");
  }, []);

  const query = (sel: string | null, text: string) => void vault.search(queryCategory(sel), text);

  const onSearch = (text: string) => {
    setSearchText(text);
    setKeyboardIndex(-1);
    clearTimeout(searchTimer.current);
    if (selection === FAVORITES_SELECTION) return;
    searchTimer.current = setTimeout(() => query(selection, text), SEARCH_DEBOUNCE_MS);
  };
  useEffect(() => () => clearTimeout(searchTimer.current), []);

  const onSelect = (sel: string | null) => {
    // A search still waiting for the typing pause would run with the earlier selection.
    clearTimeout(searchTimer.current);
    setSelection(sel);
    setKeyboardIndex(-1);
    query(sel, searchText);
  };

  const deleteOne = async (id: number, fromDetail: boolean) => {
    const title = entries.find((e) => e.id === id)?.title ?? "";
    if (!(await confirmDialog(t("mainWindow.deleteConfirm", { title })))) return false;
    await vault.deleteEntry(id);
    if (fromDetail) setDetailId(null);
    return true;
  };

  /** One reload after all the changes; when it fails, selection mode stays on. */
  const reloadAfterBulk = async () => {
    if (await vault.refreshAll().then(() => true, () => false)) leaveSelectionMode();
  };

  const bulkDelete = async () => {
    const ids = [...selectedIds];
    if (!(await confirmDialog(t("mainWindow.bulkDeleteConfirm", { count: ids.length })))) return;
    setUndeleted([]);
    setBulkFailureKind("delete");
    const failed = await changeEach(ids, (id) => api.deleteEntry(id));
    setUndeleted(failed.map(({ id, error }) => ({ id, error, title: entries.find((e) => e.id === id)?.title ?? "" })));
    await reloadAfterBulk();
  };

  const bulkMove = async () => {
    if (moveTarget === "") return;
    const ids = [...selectedIds];
    const team = moveTarget.startsWith("team:") ? teamCategories.find((c) => c.id === moveTarget.slice(5)) : undefined;
    if (moveTarget.startsWith("team:") && !team) return;
    // A move that fails leaves that entry where it was and the others go on; the failures are
    // named afterwards with the native reason of each.
    setUndeleted([]);
    setBulkFailureKind("move");
    const failed = await changeEach(ids, (id) =>
      team ? api.teamMoveLocalEntry(id, team.id, team.enc_key) : api.moveEntryCategory(id, moveTarget));
    setUndeleted(failed.map(({ id, error }) => ({ id, error, title: entries.find((e) => e.id === id)?.title ?? "" })));
    await reloadAfterBulk();
  };

  const toggleSelected = (id: number) =>
    setSelectedIds((s) => {
      const next = new Set(s);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });

  const state = useRef({ dialog, open, openTeam, viewMode, selectionMode, healthFilter, visible, keyboardIndex });
  state.current = { dialog, open, openTeam, viewMode, selectionMode, healthFilter, visible, keyboardIndex };

  /** Closes or replaces the entry dialog once it may lose what was typed in it. */
  const replaceDialog = useCallback(async (next: DialogState) => {
    if (state.current.dialog.kind !== "closed" && !(await mayClose("entry"))) return;
    setDialog(next);
  }, []);
  /** Closes a panel once it may lose what it shows (fresh recovery codes). */
  const closePanel = useCallback((name: FlagPanel) => {
    void mayClose(name).then((yes) => yes && setOpen((o) => ({ ...o, [name]: false })));
  }, []);
  const actions = useRef({ deleteOne, leaveSelectionMode, lock: vault.lock });
  actions.current = { deleteOne, leaveSelectionMode, lock: vault.lock };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const s = state.current;
      const target = event.target as HTMLElement | null;
      const typing = !!target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.tagName === "SELECT");
      const anyPanel = BLOCKS_NAVIGATION.some((p) => s.open[p]) || s.openTeam !== null;
      if (s.viewMode === "split" && s.dialog.kind === "closed" && !anyPanel && !s.selectionMode && !typing) {
        const count = s.visible.length;
        const index = s.keyboardIndex;
        if (event.key === "ArrowDown" || event.key === "ArrowUp") {
          event.preventDefault();
          if (count === 0) return;
          const next = event.key === "ArrowDown" ? Math.min(index + 1, count - 1) : Math.max(index - 1, 0);
          setKeyboardIndex(next);
          setDetailId(s.visible[next].id);
          return;
        }
        if (event.key === "Delete" && index >= 0 && index < count) {
          void actions.current.deleteOne(s.visible[index].id, true).then((yes) => {
            if (yes) setKeyboardIndex(Math.min(index, count - 2));
          });
          return;
        }
        if (event.key === "Enter" && index >= 0 && index < count) {
          event.preventDefault();
          setDialog({ kind: "edit", entry: s.visible[index] });
          return;
        }
      }
      if (event.key === "Escape") {
        if (s.dialog.kind !== "closed") return void replaceDialog({ kind: "closed" });
        // The team panel is drawn above the other panels: it goes first.
        if (s.openTeam) return setOpenTeam(null);
        const panel = ESCAPE_ORDER.find((p) => s.open[p]);
        if (panel) return closePanel(panel);
        if (s.selectionMode) return actions.current.leaveSelectionMode();
        if (s.healthFilter) return setHealthFilter(null);
        return;
      }
      if (!typing && matchesShortcut(event, shortcuts.search)) {
        event.preventDefault();
        searchBox.current?.focus();
      } else if (matchesShortcut(event, shortcuts.lock)) {
        event.preventDefault();
        void actions.current.lock();
      } else if (!typing && matchesShortcut(event, shortcuts.newEntry)) {
        event.preventDefault();
        void replaceDialog({ kind: "new" });
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shortcuts, replaceDialog, closePanel]);

  const openPanel = (name: FlagPanel) => setOpen((o) => ({ ...o, [name]: !o[name] }));

  const shareEntry = async (entry: Entry) => {
    const password = await vault.getPassword(entry.id).catch(() => "");
    setSendPrefill({ initialName: entry.title, initialPassword: password, initialNote: entry.notes });
    setOpen((o) => ({ ...o, send: true }));
  };

  const saveDialog = async (input: EntryInput) => {
    const ok = dialog.kind === "edit" ? await vault.updateEntry(dialog.entry.id, input) : await vault.addEntry(input);
    if (ok) setDialog({ kind: "closed" });
    return ok;
  };

  const tb = "shrink-0 whitespace-nowrap rounded-md px-2 py-1 text-xs text-subtext0 hover:bg-surface0 hover:text-text";
  const sortLabel = t(SORT_ORDERS.find((o) => o.order === vault.sortBy)?.key ?? SORT_ORDERS[0].key);
  const emptyVault = entries.length === 0 && searchText === "" && selection !== FAVORITES_SELECTION;
  // The window is drawn before the vault's list has answered; until then an empty list says
  // nothing (it would tell the owner of a large vault that it is empty).
  const listRead = vault.contentRevision > 0;

  const rowClick = (entry: Entry, index: number) => {
    if (selectionMode) return toggleSelected(entry.id);
    setDetailId(entry.id);
    setKeyboardIndex(index);
  };

  const splitRow = (entry: Entry, index: number) => {
    const icon = faviconUrl(faviconBase, entry, 24);
    // Selection mode tints the ticked rows alone: the detail's row would read as one more tick.
    const active = !selectionMode && detailId === entry.id;
    const ticked = selectionMode && selectedIds.has(entry.id);
    return (
      <button type="button" data-entry-item={entry.id} onClick={() => rowClick(entry, index)}
        className={`flex h-full w-full items-center gap-3 border-b border-surface0/50 px-3 text-left ${active || ticked ? "bg-surface0" : "hover:bg-hover-dark"} ${keyboardIndex === index ? "ring-1 ring-inset ring-mauve/60" : ""}`}>
        <span className="flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-base">
          {selectionMode ? (ticked ? <span className="text-mauve">☑</span> : "☐") : icon ? (
            <EntryIcon src={icon} className="h-5 w-5" />
          ) : entryTypeIcon(entry.entry_type)}
        </span>
        <span className="min-w-0 flex-1">
          <span className="block truncate text-[13px] font-medium text-text" data-entry-title>{entry.title}</span>
          {entry.username && <span className="block truncate text-[11px] text-overlay0">{entry.username}</span>}
        </span>
        {entry.is_favorite && <span className="text-xs text-yellow">★</span>}
        {entry.has_totp && <span className="rounded bg-mauve/15 px-1 text-[10px] font-semibold text-mauve">2FA</span>}
      </button>
    );
  };

  const listRow = (entry: Entry, index: number) => (
    <div data-entry-item={entry.id} onClick={() => selectionMode && toggleSelected(entry.id)}
      className={`group flex h-full items-center gap-3 border-b border-surface0/50 px-4 text-[13px] ${selectedIds.has(entry.id) ? "bg-surface0" : "hover:bg-hover-dark"}`}>
      <span className="w-6 text-center">{selectionMode ? (selectedIds.has(entry.id) ? "☑" : "☐") : entryTypeIcon(entry.entry_type)}</span>
      <span className="min-w-0 flex-1 truncate text-text" data-entry-title>{entry.title}</span>
      <span className="max-w-[160px] truncate text-overlay0">{entry.username}</span>
      {entry.has_totp && <span className="rounded bg-mauve/15 px-1 text-[10px] font-semibold text-mauve">2FA</span>}
      {!selectionMode && (
        <span className="hidden gap-1 group-hover:flex">
          <button type="button" className="px-1 text-overlay0 hover:text-text" onClick={() => setDialog({ kind: "edit", entry })}>✎</button>
          <button type="button" className="px-1 text-overlay0 hover:text-red" onClick={() => void deleteOne(entry.id, false)}>✕</button>
        </span>
      )}
      <span className="hidden">{index}</span>
    </div>
  );

  const gridCard = (entry: Entry) => (
    <EntryCard key={entry.id} entry={entry} onEdit={(e) => setDialog({ kind: "edit", entry: e })} onDelete={(id) => void deleteOne(id, false)}
      onToggleFavorite={(id) => void vault.toggleFavorite(id)} getPassword={vault.getPassword} clipboardClearSeconds={clipboardClearSec}
      faviconBase={faviconBase} selectionMode={selectionMode} isSelected={selectedIds.has(entry.id)} onToggleSelect={toggleSelected} />
  );

  const banners = (
    <>
      {selectionMode && (
        <div className="flex items-center gap-2 border-b border-surface0 bg-mauve/10 px-3 py-2 text-xs" data-selection-bar>
          <span className="flex-1">{selectedIds.size > 0 ? t("mainWindow.selected", { count: selectedIds.size }) : t("mainWindow.clickToSelect")}</span>
          {selectedIds.size > 0 && (
            <>
              <button type="button" className="rounded bg-surface0 px-2 py-1" onClick={() => setMovePicker((v) => !v)}>
                {viewMode === "split" ? t("mainWindow.move") : t("mainWindow.moveToCategory")}
              </button>
              <button type="button" className="rounded bg-red/15 px-2 py-1 text-red" onClick={() => void bulkDelete()}>{t("mainWindow.bulkDelete")}</button>
            </>
          )}
          <button type="button" className="px-1 text-overlay0" onClick={leaveSelectionMode}>{viewMode === "split" ? "✕" : `✕ ${t("common.cancel")}`}</button>
        </div>
      )}
      {selectionMode && movePicker && selectedIds.size > 0 && (
        <div className="flex gap-2 border-b border-surface0 px-3 py-2">
          <select name="move_target" value={moveTarget} onChange={(e) => setMoveTarget(e.target.value)}
            className="flex-1 rounded-md border border-surface0 bg-base px-2 py-1 text-xs">
            <option value="">{t("mainWindow.selectCategory")}</option>
            <optgroup label={t("mainWindow.localCategoriesGroup")}>
              {vault.categories.map((c) => <option key={c} value={c}>{c}</option>)}
            </optgroup>
            {teamCategories.length > 0 && (
              <optgroup label={t("mainWindow.teamCategoriesGroup")}>
                {teamCategories.map((c) => <option key={c.id} value={`team:${c.id}`}>👥 {c.name}</option>)}
              </optgroup>
            )}
          </select>
          <button type="button" className="rounded bg-mauve px-2 text-xs font-semibold text-base disabled:opacity-50" data-action="move-apply"
            disabled={moveTarget === ""} onClick={() => void bulkMove()}>{viewMode === "split" ? t("common.ok") : t("mainWindow.move")}</button>
        </div>
      )}
      {healthFilter && (
        <div className="flex items-center gap-2 border-b border-surface0 bg-yellow/10 px-3 py-2 text-xs text-yellow">
          <span className="flex-1">🛡 {viewMode === "split" ? `${healthFilter.label} (${visible.length})` : t("mainWindow.filterLabel", { label: healthFilter.label, count: visible.length })}</span>
          <button type="button" onClick={() => setHealthFilter(null)}>{viewMode === "split" ? "✕" : `✕ ${t("mainWindow.removeFilter")}`}</button>
        </div>
      )}
      {vault.error && (
        <div className="flex items-center gap-2 border-b border-red/30 bg-red/10 px-3 py-2 text-xs text-red" role="alert" data-error-bar>
          <span className="flex-1">{nativeText(vault.error)}</span>
          <button type="button" onClick={vault.clearError}>✕</button>
        </div>
      )}
      <BulkDeleteFailures kind={bulkFailureKind} failures={undeleted} onDismiss={() => setUndeleted([])} />
    </>
  );

  const empty = (
    <div className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center text-overlay0" data-empty>
      <div className="text-4xl">{selection === FAVORITES_SELECTION ? "★" : "🔑"}</div>
      <div className="text-sm font-semibold text-subtext1">
        {selection === FAVORITES_SELECTION ? t("mainWindow.empty.noFavorites") : searchText !== "" ? t("mainWindow.empty.noResults") : t("mainWindow.empty.noEntries")}
      </div>
      {/* The split view's narrow pane says it in one line; the wider views explain and offer a start. */}
      {viewMode !== "split" ? (
        <div className="max-w-xs text-xs">
          {selection === FAVORITES_SELECTION ? t("mainWindow.empty.noFavoritesDesc") : searchText !== "" ? t("mainWindow.empty.noResultsDesc") : t("mainWindow.empty.noEntriesDesc")}
        </div>
      ) : null}
      {viewMode !== "split" && emptyVault && (
        <div className="flex gap-2">
          <button type="button" className="rounded-lg bg-mauve px-3 py-1.5 text-xs font-semibold text-base" onClick={() => setDialog({ kind: "new" })}>
            + {t("mainWindow.empty.addCta")}
          </button>
          <button type="button" className="rounded-lg bg-surface0 px-3 py-1.5 text-xs" onClick={() => openPanel("importExport")}>
            {t("mainWindow.empty.importCta")}
          </button>
        </div>
      )}
    </div>
  );

  const closer = (name: FlagPanel) => () => closePanel(name);
  const panelProps = {
    generator: { onClose: closer("generator") },
    cloud: {
      onClose: closer("cloud"),
      syncStatus: vault.syncStatus,
      onSync: vault.triggerSync,
      onLogout: async () => {
        closePanel("cloud");
        await vault.logout();
      },
    },
    settings: {
      onClose: closer("settings"),
      userEmail: vault.storedEmail,
      displayName: vault.displayName,
      avatarUrl: vault.avatarUrl,
      autoLockMin: vault.autoLockMin,
      clipboardClearSec,
      screenProtection: prefs.screenProtection,
      screenProtectionRefusal: prefs.screenProtectionRefusal,
      passwordMaxAge,
      shortcuts,
      isCloudMode: vault.storedEmail !== null,
      teamCategories,
      onDisplayNameChange: vault.updateDisplayName,
      onEmailChanged: vault.adoptEmail,
      onAvatarUpload: vault.uploadAvatar,
      onAvatarRemove: vault.removeAvatar,
      onAutoLockChange: vault.updateAutoLock,
      onClipboardChange: prefs.changeClipboardClear,
      onScreenProtectionChange: prefs.changeScreenProtection,
      onPasswordMaxAgeChange: prefs.changePasswordMaxAge,
      onShortcutsChange: prefs.changeShortcuts,
      onTeamCategoryCreated: (category: TeamCategory) => setTeamCategories((list) => [...list, category]),
      onTeamCategoryDeleted: (id: string) => setTeamCategories((list) => list.filter((c) => c.id !== id)),
      onOpenTeamCategory: (category: TeamCategory) => {
        closePanel("settings");
        setOpenTeam(category);
      },
      onReplayTutorial: () => {
        closePanel("settings");
        effects.setShowTour(true);
      },
    },
    importExport: {
      onClose: closer("importExport"),
      teamCategories,
      // The panel stays open: its result says what the file held that was left out.
      onImported: () => vault.refreshAll().catch(() => {}),
    },
    health: { onClose: closer("health"), maxAgeDays: passwordMaxAge, onFilterIds: (ids: number[], label: string) => setHealthFilter({ ids, label }) },
    trash: { onClose: closer("trash"), onRestored: () => vault.refreshAll().catch(() => {}) },
    audit: { onClose: closer("audit") },
    backup: { onClose: closer("backup") },
    mfa: { onClose: closer("mfa") },
    teamSearch: { onClose: closer("teamSearch"), categories: teamCategories, onOpenCategory: setOpenTeam },
    send: {
      ...sendPrefill,
      onClose: () => {
        closePanel("send");
        setSendPrefill(null);
      },
    },
  } satisfies { [N in FlagPanel]: PanelPropsByName[N] };
  const teamPanelProps = (category: TeamCategory) => ({
    category,
    onClose: () => setOpenTeam(null),
    onDeleted: () => {
      setTeamCategories((list) => list.filter((c) => c.id !== category.id));
      setOpenTeam(null);
    },
    onRenamed: (name: string) => {
      setTeamCategories((list) => list.map((c) => (c.id === category.id ? { ...c, name } : c)));
      setOpenTeam({ ...category, name });
    },
  });

  return (
    <div className="flex h-full bg-base" data-screen="main">
      <Sidebar
        categories={vault.categories}
        tags={vault.allTags}
        recentEntries={vault.recentEntries}
        syncStatus={vault.syncStatus}
        avatarUrl={vault.avatarUrl}
        displayName={vault.displayName}
        userEmail={vault.storedEmail}
        teamCategories={teamCategories}
        selected={selection}
        onSelect={onSelect}
        onSelectEntry={(entry) => setDialog({ kind: "edit", entry })}
        onRenameCategory={(o, n) => void vault.renameCategory(o, n)}
        onDeleteCategory={async (name) => {
          if (await confirmDialog(t("sidebar.deleteCategoryConfirm", { name }))) void vault.deleteCategory(name);
        }}
        onOpenTeamCategory={setOpenTeam}
        onOpenCloud={() => openPanel("cloud")}
      />
      <div className="@container flex min-w-0 flex-1 flex-col">
        {/* One row at every window width: the words beside the signs go before anything wraps. */}
        <div className="flex flex-nowrap items-center gap-1 border-b border-surface0 bg-mantle px-3 py-2" data-toolbar>
          <input ref={searchBox} type="search" data-tour="search" value={searchText} onChange={(e) => onSearch(e.target.value)}
            placeholder={`${t("mainWindow.searchPlaceholder")} (${shortcuts.search})`}
            className="w-56 min-w-[7rem] shrink rounded-lg border border-surface0 bg-base px-3 py-1.5 text-xs text-text placeholder:text-overlay0 focus:border-mauve focus:outline-none" />
          {teamCategories.length > 0 && <button type="button" className={tb} title={t("teamSearch.buttonTitle")} onClick={() => openPanel("teamSearch")}>👥 ⌕</button>}
          <button type="button" className={tb} title={t("send.buttonTitle")} onClick={() => openPanel("send")}>📤</button>
          <div className="min-w-0 flex-1" />
          <div className="flex shrink-0 rounded-lg bg-base p-0.5">
            {[null, "password", "note", "card", "identity"].map((type) => {
              const label = type === null ? t("mainWindow.all") : entryTypeIcon(type);
              return (
                <button key={type ?? "all"} type="button" title={label} data-type-filter={type ?? "all"} onClick={() => setTypeFilter(type)}
                  className={`whitespace-nowrap rounded-md px-2 py-0.5 text-xs ${typeFilter === type ? "bg-surface0 text-text" : "text-overlay0 hover:text-text"}`}>
                  {label}
                </button>
              );
            })}
          </div>
          <div className="flex shrink-0 rounded-lg bg-base p-0.5">
            {(
              [
                ["split", "⊟", "mainWindow.views.split"],
                ["grid", "⊞", "mainWindow.views.grid"],
                ["list", "≡", "mainWindow.views.list"],
              ] as const
            ).map(([mode, icon, key]) => (
              <button key={mode} type="button" title={t(key)} data-view={mode} onClick={() => setViewMode(mode)}
                className={`rounded-md px-2 py-0.5 text-xs ${viewMode === mode ? "bg-surface0 text-text" : "text-overlay0 hover:text-text"}`}>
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
                      className={`block w-full px-3 py-1.5 text-left text-xs ${vault.sortBy === order ? "bg-surface0 text-mauve" : "hover:bg-hover-dark"}`}
                      onClick={() => { vault.updateSort(order); setSortMenu(false); }}>
                      {t(key)}
                    </button>
                  ))}
                </div>
              </>
            )}
          </div>
          <ToolbarButton sign="☑" word={t("mainWindow.select")} active={selectionMode} title={t("mainWindow.multiSelect")} data-select-mode
            onClick={() => (selectionMode ? leaveSelectionMode() : setSelectionMode(true))} />
          <ToolbarButton sign="⚙" word={t("mainWindow.generate")} title={t("mainWindow.generatorTitle")} onClick={() => openPanel("generator")} />
          <ToolbarButton sign="⇄" word={t("mainWindow.data")} title={t("mainWindow.importExportTitle")} onClick={() => openPanel("importExport")} />
          <ToolbarButton sign="🛡" word={t("mainWindow.health")} data-tour="health" title={t("mainWindow.healthTitle")} onClick={() => openPanel("health")}
            className={`relative ${healthBadgeCount > 99 ? "pr-7" : healthBadgeCount > 0 ? "pr-5" : ""}`}>
            {/* The button's right padding leaves the badge room on its corner, clear of the label. */}
            {healthBadgeCount > 0 && (
              <span className="absolute -top-1 -right-1 rounded-full bg-red px-1 text-[9px] font-bold text-base" data-health-badge>
                {healthBadgeCount > 99 ? "99+" : healthBadgeCount}
              </span>
            )}
          </ToolbarButton>
          <ToolbarButton sign="📋" word={t("mainWindow.audit")} title={t("mainWindow.auditTitle")} onClick={() => openPanel("audit")} />
          <ToolbarButton sign="💾" word={t("mainWindow.backup")} title={t("mainWindow.backupTitle")} onClick={() => openPanel("backup")} />
          <ToolbarButton sign="🔐" word={t("mainWindow.mfa")} title={t("mainWindow.mfaTitle")} onClick={() => openPanel("mfa")} />
          <ToolbarButton sign="✦" word={t("mainWindow.settings")} data-tour="settings" title={t("mainWindow.settings")} onClick={() => openPanel("settings")} />
          <ToolbarButton sign="🗑" word={t("mainWindow.trash")} title={t("mainWindow.trash")} onClick={() => openPanel("trash")} />
          <ToolbarButton sign="🔒" word={t("mainWindow.lock")} title={t("mainWindow.lockTitle", { shortcut: shortcuts.lock })} data-action="lock" onClick={() => void vault.lock()} />
        </div>
        {viewMode === "split" ? (
          <div className="flex min-h-0 flex-1">
            <div className="flex w-[280px] shrink-0 flex-col border-r border-surface0">
              {banners}
              {visible.length === 0 ? (listRead ? empty : null) : (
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
              <EntryDetail entry={detailEntry} onEdit={(entry) => setDialog({ kind: "edit", entry })}
                onDelete={(id) => void deleteOne(id, true)} onToggleFavorite={(id) => void vault.toggleFavorite(id)}
                onShare={(entry) => void shareEntry(entry)} getPassword={vault.getPassword} clipboardClearSec={clipboardClearSec} faviconBase={faviconBase} />
            </div>
          </div>
        ) : (
          <div className="flex min-h-0 flex-1 flex-col">
            {banners}
            {visible.length === 0 ? (listRead ? empty : null) : viewMode === "grid" ? (
              <GrowingGrid items={visible} render={gridCard} />
            ) : (
              <WindowedList items={visible} rowHeight={LIST_ROW_HEIGHT} render={listRow} focusIndex={-1} className="flex-1" />
            )}
          </div>
        )}
      </div>
      <button type="button" data-tour="new-entry" title={t("mainWindow.newEntryTitle", { shortcut: shortcuts.newEntry })} onClick={() => setDialog({ kind: "new" })}
        className="fixed right-[1.5rem] bottom-[1.5rem] flex h-[3rem] w-[3rem] items-center justify-center rounded-full bg-mauve text-2xl font-bold text-base shadow-lg hover:bg-mauve-strong">
        +
      </button>
      {dialog.kind !== "closed" && (
        <EntryDialog key={dialog.kind === "edit" ? dialog.entry.id : "new"} entry={dialog.kind === "edit" ? dialog.entry : undefined}
          categories={vault.categories} error={vault.error && nativeText(vault.error)} clearError={vault.clearError} onClose={() => void replaceDialog({ kind: "closed" })} onSave={saveDialog} />
      )}
      {FLAG_PANELS.filter((p) => open[p]).map((p) => <MainPanel key={p} name={p} props={panelProps[p]} />)}
      {openTeam && <MainPanel name="team" props={teamPanelProps(openTeam)} />}
      {effects.showTour && (
        <Suspense fallback={null}>
          <OnboardingTour steps={TOUR_STEPS} onClose={effects.finishTour} />
        </Suspense>
      )}
    </div>
  );
}
