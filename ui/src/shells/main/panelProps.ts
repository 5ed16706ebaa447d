// What the main window hands each panel it opens by a flag: the vault's values and its owners'
// actions, the device preferences, and the ways back to the window (close, open a team category,
// narrow the list, replay the tour).

import type { useDevicePreferences } from "../../hooks/useDevicePreferences";
import type { VaultState } from "../../hooks/useVault";
import type { PanelName, PanelPropsByName, SendPanelProps, TeamCategory } from "../../types";
import type { HealthFilter } from "./useEntryList";

export type FlagPanel = Exclude<PanelName, "team">;
export type SendPrefill = Omit<SendPanelProps, "onClose">;

export type PanelContext = {
  vault: VaultState;
  prefs: ReturnType<typeof useDevicePreferences>;
  teamCategories: TeamCategory[];
  setTeamCategories: (change: (list: TeamCategory[]) => TeamCategory[]) => void;
  closePanel: (name: FlagPanel) => void;
  openTeam: (category: TeamCategory) => void;
  showTour: () => void;
  setHealthFilter: (filter: HealthFilter) => void;
  sendPrefill: SendPrefill | null;
  clearSendPrefill: () => void;
};

export function flagPanelProps(c: PanelContext): { [N in FlagPanel]: PanelPropsByName[N] } {
  const { vault, prefs, teamCategories, closePanel } = c;
  const closer = (name: FlagPanel) => () => closePanel(name);
  return {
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
      clipboardClearSec: prefs.clipboardClearSec,
      screenProtection: prefs.screenProtection,
      screenProtectionRefusal: prefs.screenProtectionRefusal,
      passwordMaxAge: prefs.passwordMaxAge,
      shortcuts: prefs.shortcuts,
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
      onTeamCategoryCreated: (category) => c.setTeamCategories((list) => [...list, category]),
      onTeamCategoryDeleted: (id) => c.setTeamCategories((list) => list.filter((t) => t.id !== id)),
      onOpenTeamCategory: (category) => {
        closePanel("settings");
        c.openTeam(category);
      },
      onReplayTutorial: () => {
        closePanel("settings");
        c.showTour();
      },
    },
    importExport: {
      onClose: closer("importExport"),
      teamCategories,
      entries: { importEntries: vault.importEntries, importFile: vault.importFile, restoreBackup: vault.restoreBackup },
    },
    health: { onClose: closer("health"), maxAgeDays: prefs.passwordMaxAge, onFilterIds: (ids, label) => c.setHealthFilter({ ids, label }) },
    trash: { onClose: closer("trash"), entries: { restore: vault.restore, purge: vault.purge, emptyTrash: vault.emptyTrash } },
    audit: { onClose: closer("audit") },
    backup: { onClose: closer("backup") },
    mfa: { onClose: closer("mfa") },
    teamSearch: { onClose: closer("teamSearch"), categories: teamCategories, onOpenCategory: c.openTeam },
    send: {
      ...c.sendPrefill,
      onClose: () => {
        closePanel("send");
        c.clearSendPrefill();
      },
    },
  };
}
