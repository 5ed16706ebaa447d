// The frame of the unlocked vault: sidebar, toolbar, the entry list, the floating new-entry
// button, the entry dialog and the panels. It keeps no entry data of its own: lists and changes
// come from the vault state it is given, and the list keeps its own selection, keys and bulk
// actions. The window's keys go first to what covers the list (the entry dialog, then the
// panels in their Escape order), then to the list, then to the shortcuts.

import { Suspense, useCallback, useEffect, useRef, useState } from "react";
import { mayClose } from "../../components/closeGuard";
import { reloadableLazy } from "../../components/reloadableLazy";
import { Sidebar } from "../../components/Sidebar";
import { EntryDialog } from "../../dialogs/entry/EntryDialog";
import { confirmDialog } from "../../hooks/systemDialogs";
import { useDevicePreferences } from "../../hooks/useDevicePreferences";
import { useMainWindowEffects } from "../../hooks/useMainWindowEffects";
import type { VaultState } from "../../hooks/useVault";
import { nativeText } from "../../i18n/nativeMessages";
import { FAVORITES_SELECTION, queryCategory } from "../../lib/entries";
import { matchesShortcut } from "../../shortcuts";
import type { Entry, EntryInput, PanelName, TeamCategory } from "../../types";
import { ESCAPE_ORDER, PANELS } from "../../types/panels";
import { useTranslation } from "react-i18next";
import { EntryList } from "./EntryList";
import { FactorPrompt } from "./FactorPrompt";
import { MainPanel } from "./MainPanel";
import { flagPanelProps, type FlagPanel, type SendPrefill } from "./panelProps";
import { Toolbar } from "./Toolbar";
import { TOUR_STEPS } from "./tourSteps";
import { useEntryList } from "./useEntryList";

const OnboardingTour = reloadableLazy(() => import("../../screens/onboarding"));

export const SEARCH_DEBOUNCE_MS = 180;
const FLAG_PANELS = (Object.keys(PANELS) as PanelName[]).filter((name): name is FlagPanel => name !== "team");

type DialogState = { kind: "closed" } | { kind: "new" } | { kind: "edit"; entry: Entry };

export default function MainWindow({ vault }: { vault: VaultState }) {
  const { t } = useTranslation();
  const [dialog, setDialog] = useState<DialogState>({ kind: "closed" });
  const [open, setOpen] = useState<Partial<Record<FlagPanel, boolean>>>({});
  const [openTeam, setOpenTeam] = useState<TeamCategory | null>(null);
  const [sendPrefill, setSendPrefill] = useState<SendPrefill | null>(null);
  const [selection, setSelection] = useState<string | null>(null);
  const [searchText, setSearchText] = useState("");
  const prefs = useDevicePreferences();
  const { clipboardClearSec, passwordMaxAge, shortcuts } = prefs;
  const searchBox = useRef<HTMLInputElement>(null);
  const searchTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const effects = useMainWindowEffects({
    entries: vault.entries, contentRevision: vault.contentRevision, passwordMaxAge, screenProtection: prefs.screenProtection,
    onScreenProtectionRefused: prefs.refuseScreenProtection, shortcuts,
  });
  const { teamCategories, setTeamCategories, faviconBase, readTeams } = effects;
  // An entry that does not open is never edited: saving would write empty texts over its content.
  const edit = useCallback((entry: Entry) => {
    if (!entry.unreadable) setDialog({ kind: "edit", entry });
  }, []);
  const list = useEntryList({ vault, selection, teamCategories, onEdit: edit });
  // A team the account no longer belongs to (removed by its owner, deleted, or left elsewhere)
  // goes at once, with the entries and copy buttons its panel showed.
  useEffect(() => {
    if (openTeam && !teamCategories.some((c) => c.id === openTeam.id)) setOpenTeam(null);
  }, [teamCategories, openTeam]);
  // Opening a team's panel checks that the membership still stands.
  const openTeamId = openTeam?.id ?? null;
  useEffect(() => {
    if (openTeamId !== null) void readTeams();
  }, [openTeamId, readTeams]);

  const query = (sel: string | null, text: string) => void vault.search(queryCategory(sel), text);

  const onSearch = (text: string) => {
    setSearchText(text);
    list.unfocus();
    clearTimeout(searchTimer.current);
    if (selection === FAVORITES_SELECTION) return;
    searchTimer.current = setTimeout(() => query(selection, text), SEARCH_DEBOUNCE_MS);
  };
  useEffect(() => () => clearTimeout(searchTimer.current), []);

  const onSelect = (sel: string | null) => {
    // A search still waiting for the typing pause would run with the earlier selection.
    clearTimeout(searchTimer.current);
    setSelection(sel);
    list.unfocus();
    query(sel, searchText);
  };

  const state = useRef({ dialog, open, openTeam });
  state.current = { dialog, open, openTeam };

  /** Closes or replaces the entry dialog once it may lose what was typed in it. */
  const replaceDialog = useCallback(async (next: DialogState) => {
    if (state.current.dialog.kind !== "closed" && !(await mayClose("entry"))) return;
    setDialog(next);
  }, []);
  /** Closes a panel once it may lose what it shows (fresh recovery codes). */
  const closePanel = useCallback((name: FlagPanel) => {
    void mayClose(name).then((yes) => yes && setOpen((o) => ({ ...o, [name]: false })));
  }, []);
  const lock = useRef(vault.lock);
  lock.current = vault.lock;
  const { handleKey: listKey, escape: listEscape } = list;

  useEffect(() => {
    const isOpen = (name: PanelName) => (name === "team" ? state.current.openTeam !== null : !!state.current.open[name]);
    const onKey = (event: KeyboardEvent) => {
      const s = state.current;
      const target = event.target as HTMLElement | null;
      const typing = !!target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA" || target.tagName === "SELECT");
      // Every panel covers the list: while one is open, the list's keys are not the list's to take.
      const covered = s.dialog.kind !== "closed" || (Object.keys(PANELS) as PanelName[]).some(isOpen);
      if (!covered && !typing && listKey(event)) return;
      if (event.key === "Escape") {
        if (s.dialog.kind !== "closed") return void replaceDialog({ kind: "closed" });
        const panel = ESCAPE_ORDER.find(isOpen);
        if (panel === "team") return setOpenTeam(null);
        if (panel) return closePanel(panel);
        // A panel that stays open on Escape (the send panel, the team search) still covers the
        // list: the key is not the list's.
        if (!covered) listEscape();
        return;
      }
      if (!typing && matchesShortcut(event, shortcuts.search)) {
        event.preventDefault();
        searchBox.current?.focus();
      } else if (matchesShortcut(event, shortcuts.lock)) {
        event.preventDefault();
        void lock.current();
      } else if (!typing && matchesShortcut(event, shortcuts.newEntry)) {
        event.preventDefault();
        void replaceDialog({ kind: "new" });
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [shortcuts, replaceDialog, closePanel, listKey, listEscape]);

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

  const panelProps = flagPanelProps({
    vault, prefs, teamCategories, setTeamCategories, closePanel, openTeam: setOpenTeam, showTour: () => effects.setShowTour(true),
    setHealthFilter: list.setHealthFilter, sendPrefill, clearSendPrefill: () => setSendPrefill(null),
  });
  const teamPanelProps = (category: TeamCategory) => ({
    category,
    onClose: () => setOpenTeam(null),
    onDeleted: () => {
      setTeamCategories((all) => all.filter((c) => c.id !== category.id));
      setOpenTeam(null);
    },
    onRenamed: (name: string) => {
      setTeamCategories((all) => all.map((c) => (c.id === category.id ? { ...c, name } : c)));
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
        onSelectEntry={edit}
        onRenameCategory={(o, n) => void vault.renameCategory(o, n)}
        onDeleteCategory={async (name) => {
          if (await confirmDialog(t("sidebar.deleteCategoryConfirm", { name }))) void vault.deleteCategory(name);
        }}
        onOpenTeamCategory={setOpenTeam}
        onOpenCloud={() => openPanel("cloud")}
      />
      <div className="flex min-w-0 flex-1 flex-col">
        <FactorPrompt syncStatus={vault.syncStatus} />
        <Toolbar searchBox={searchBox} searchText={searchText} onSearch={onSearch} shortcuts={shortcuts} hasTeams={teamCategories.length > 0}
          list={list} sortBy={vault.sortBy} onSort={vault.updateSort} healthBadgeCount={effects.healthBadgeCount} onOpenPanel={openPanel}
          onLock={() => void vault.lock()} />
        <EntryList list={list} vault={vault} teamCategories={teamCategories} faviconBase={faviconBase} clipboardClearSec={clipboardClearSec}
          selection={selection} searchText={searchText} onEdit={edit} onNew={() => setDialog({ kind: "new" })}
          onImport={() => openPanel("importExport")} onShare={(entry) => void shareEntry(entry)} />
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
      {/* The recovered master password is read first: the tour waits until its dialog is closed. */}
      {effects.showTour && vault.recoveredPassword === null && (
        <Suspense fallback={null}>
          <OnboardingTour steps={TOUR_STEPS} onClose={effects.finishTour} />
        </Suspense>
      )}
    </div>
  );
}
