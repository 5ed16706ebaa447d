// The main window's panels and what it hands each of them. A panel lives in
// panels/<name>/index.tsx, named after its translation key group, and default-exports a component
// taking the props below; the main window loads it on demand and draws nothing else for it.
// Every panel gets `onClose`. `PANELS` is the one list of them: a panel's name, props, title and
// place in the Escape order are written there and nowhere else.

import type { EntryInput } from "./entry";
import type { SyncStatus } from "./sync";
import type { TeamCategory } from "./team";

type Closable = { onClose: () => void };

/** The keyboard shortcuts as the settings show and change them. */
export type PanelShortcuts = { search: string; newEntry: string; lock: string; quickAccess: string };

export type GeneratorPanelProps = Closable & {
  /** Absent in the main window: there is nothing to receive the generated value. */
  onUsePassword?: (password: string) => void;
};

export type HealthPanelProps = Closable & {
  /** Days after which a password counts as old (the `password_max_age` preference). */
  maxAgeDays: number;
  /** Narrows the entry list to these ids, shown under the label; the panel closes itself after. */
  onFilterIds: (ids: number[], label: string) => void;
};

/** The changes of deleted entries, made by the owner of the vault's lists: each rejects with the
 *  native text and then changed nothing; a restored entry is back in the lists it shows. */
export type TrashChanges = {
  restore: (id: number) => Promise<void>;
  purge: (id: number) => Promise<void>;
  /** Answers how many entries were deleted for good. */
  emptyTrash: () => Promise<number>;
};

export type TrashPanelProps = Closable & { entries: TrashChanges };

/** What a restore of a backup answers: the entries it added, the records of the file that hold no
 *  entry, and the entries the vault already held (not added again). */
export type RestoreCounts = { added: number; left_out: number; already_present: number };

/** Imports into the local vault, made by the owner of its lists, which shows what they added;
 *  each answers the count the vault took and rejects with the native text. */
export type ImportChanges = {
  /** Parsed entries in one batch: all of them or, when the vault cannot write, none. */
  importEntries: (entries: Required<EntryInput>[]) => Promise<number>;
  /** A file the vault reads itself. */
  importFile: (format: "csv" | "bitwarden", text: string) => Promise<number>;
  restoreBackup: (text: string, password: string) => Promise<RestoreCounts>;
};

export type ImportExportPanelProps = Closable & {
  teamCategories: TeamCategory[];
  /** The panel stays open to show the result. */
  entries: ImportChanges;
};

export type AuditPanelProps = Closable;
export type BackupPanelProps = Closable;
export type MfaPanelProps = Closable;

export type CloudPanelProps = Closable & {
  syncStatus: SyncStatus;
  onSync: () => void | Promise<void>;
  /** Closes the panel, then signs out. */
  onLogout: () => void | Promise<void>;
};

export type SettingsPanelProps = Closable & {
  userEmail: string | null;
  displayName: string;
  avatarUrl: string;
  autoLockMin: number;
  clipboardClearSec: number;
  screenProtection: boolean;
  /** The desktop's refusal of screen protection asked for when the main window opened, or null. */
  screenProtectionRefusal?: string | null;
  passwordMaxAge: number;
  shortcuts: PanelShortcuts;
  isCloudMode: boolean;
  teamCategories: TeamCategory[];
  onDisplayNameChange: (name: string) => void | Promise<unknown>;
  /** The account's address after a confirmed change. */
  onEmailChanged: (email: string) => void;
  onAvatarUpload: (file: File) => Promise<unknown>;
  onAvatarRemove: () => Promise<unknown>;
  onAutoLockChange: (minutes: number) => void | Promise<unknown>;
  onClipboardChange: (seconds: number) => void;
  /** Rejects with the desktop's refusal; the protection then stays off. */
  onScreenProtectionChange: (on: boolean) => void | Promise<void>;
  onPasswordMaxAgeChange: (days: number) => void;
  onShortcutsChange: (shortcuts: PanelShortcuts) => void | Promise<void>;
  onTeamCategoryCreated: (category: TeamCategory) => void;
  onTeamCategoryDeleted: (id: string) => void;
  /** Closes the settings and opens that team category. */
  onOpenTeamCategory: (category: TeamCategory) => void;
  /** Closes the settings and shows the tour again. */
  onReplayTutorial?: () => void;
};

export type TeamPanelProps = Closable & {
  category: TeamCategory;
  /** Drops the category from the main window's list and closes the panel. */
  onDeleted: () => void;
  /** Renames it in the main window's list and in the open panel. */
  onRenamed: (name: string) => void;
};

export type TeamSearchPanelProps = Closable & {
  categories: TeamCategory[];
  onOpenCategory: (category: TeamCategory) => void;
};

export type SendPanelProps = Closable & {
  initialName?: string;
  initialPassword?: string;
  initialNote?: string;
};

/** One panel as the main window knows it; `props` is never set, it only carries the props' type. */
type Panel<P extends Closable> = {
  /** The title of the frame drawn while the panel loads (or when it has no folder yet). */
  titleKey: string;
  /** Its place among the panels Escape closes, lowest first; null for a panel that closes itself. */
  escape: number | null;
  props?: P;
};
const panel = <P extends Closable>(titleKey: string, escape: number | null): Panel<P> => ({ titleKey, escape });

/** Every panel by its folder name, in the order they are drawn (a later one above). The team
 *  panel is opened on a team category, the others by a flag; it is drawn above them all, so
 *  Escape closes it first. */
export const PANELS = {
  generator: panel<GeneratorPanelProps>("mainWindow.generatorTitle", 1),
  cloud: panel<CloudPanelProps>("sidebar.cloud", 2),
  settings: panel<SettingsPanelProps>("mainWindow.settings", 3),
  importExport: panel<ImportExportPanelProps>("mainWindow.importExportTitle", 4),
  health: panel<HealthPanelProps>("mainWindow.healthTitle", 5),
  trash: panel<TrashPanelProps>("mainWindow.trash", 6),
  audit: panel<AuditPanelProps>("mainWindow.auditTitle", 7),
  backup: panel<BackupPanelProps>("mainWindow.backupTitle", 8),
  mfa: panel<MfaPanelProps>("mainWindow.mfaTitle", null),
  teamSearch: panel<TeamSearchPanelProps>("teamSearch.buttonTitle", null),
  send: panel<SendPanelProps>("send.buttonTitle", null),
  team: panel<TeamPanelProps>("sidebar.teamCategories", 0),
};

export type PanelName = keyof typeof PANELS;
/** The props of each panel by its folder name. */
export type PanelPropsByName = { [N in PanelName]: NonNullable<(typeof PANELS)[N]["props"]> };

/** The panels in the order Escape closes them. */
export const ESCAPE_ORDER: PanelName[] = (Object.keys(PANELS) as PanelName[])
  .filter((name) => PANELS[name].escape !== null)
  .sort((a, b) => PANELS[a].escape! - PANELS[b].escape!);
