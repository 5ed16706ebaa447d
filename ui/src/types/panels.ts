// What the main window hands each of its panels. A panel lives in panels/<name>/index.tsx, named
// after its translation key group, and default-exports a component taking the props below; the
// main window loads it on demand and draws nothing else for it. Every panel gets `onClose`.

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

export type TrashPanelProps = Closable & {
  /** Reloads the main window's lists after an entry came back. */
  onRestored: () => void | Promise<void>;
};

export type ImportExportPanelProps = Closable & {
  teamCategories: TeamCategory[];
  /** Reloads the lists; the panel stays open to show the result. */
  onImported: () => void | Promise<void>;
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

/** The props of each panel by its folder name. */
export type PanelPropsByName = {
  generator: GeneratorPanelProps;
  cloud: CloudPanelProps;
  settings: SettingsPanelProps;
  importExport: ImportExportPanelProps;
  health: HealthPanelProps;
  trash: TrashPanelProps;
  audit: AuditPanelProps;
  backup: BackupPanelProps;
  mfa: MfaPanelProps;
  team: TeamPanelProps;
  teamSearch: TeamSearchPanelProps;
  send: SendPanelProps;
};

export type PanelName = keyof PanelPropsByName;
