// The settings panel's props for its tests: an account session whose callbacks do nothing, with
// the interface in Spanish set up once.
import { DEFAULT_SHORTCUTS } from "../../shortcuts";
import type { SettingsPanelProps } from "../../types";

export const noop = () => {};

export const settingsProps: SettingsPanelProps = {
  onClose: noop, userEmail: "ana@example.com", displayName: "Ana", avatarUrl: "", autoLockMin: 0, clipboardClearSec: 30,
  screenProtection: false, passwordMaxAge: 90, shortcuts: { ...DEFAULT_SHORTCUTS }, isCloudMode: true, teamCategories: [],
  onDisplayNameChange: noop, onEmailChanged: noop, onAvatarUpload: async () => {}, onAvatarRemove: async () => {}, onAutoLockChange: noop,
  onClipboardChange: noop, onScreenProtectionChange: noop, onPasswordMaxAgeChange: noop, onShortcutsChange: noop,
  onTeamCategoryCreated: noop, onTeamCategoryDeleted: noop, onOpenTeamCategory: noop,
};
