// The command client: the one module that names the native commands. Each method sends the
// command's exact name and one object of camelCase arguments and hands back the promise of the
// native side unchanged: no state, no checks, no trimming, no change to results or errors.
// Defaults apply when the caller passes nothing or null, except teamListAuditLog's limit, which
// falls back only when omitted.

import { invoke } from "./platform/core";

type Opt<T> = T | null | undefined;
type Json = any; // eslint-disable-line @typescript-eslint/no-explicit-any

export type GeneratorOptions = { length: number; upper: boolean; lower: boolean; digits: boolean; symbols: boolean };

export const api = {
  isInitialized: () => invoke<boolean>("vault_is_initialized", {}),
  isLocked: () => invoke<boolean>("vault_is_locked", {}),
  setup: (password: string) => invoke<null>("vault_setup", { password }),
  unlock: (password: string) => invoke<null>("vault_unlock", { password }),
  lock: () => invoke<null>("vault_lock", {}),
  resetVault: () => invoke<null>("vault_reset", {}),
  getEntries: (category?: Opt<string>, search?: Opt<string>) =>
    invoke<Json[]>("get_entries", { category: category ?? null, search: search ?? "" }),
  getCategories: () => invoke<string[]>("get_categories", {}),
  addEntry: (entry: Json) => invoke<Json>("add_entry", { entry }),
  updateEntry: (id: string, entry: Json) => invoke<Json>("update_entry", { id, entry }),
  deleteEntry: (id: string) => invoke<null>("delete_entry", { id }),
  getPassword: (id: string) => invoke<string>("get_password", { id }),
  toggleFavorite: (id: string) => invoke<boolean>("toggle_favorite", { id }),
  getTotpCode: (id: string) => invoke<Json>("get_totp_code", { id }),
  markEntryUsed: (id: string) => invoke<null>("mark_entry_used", { id }),
  getRecentEntries: (limit?: Opt<number>) => invoke<Json[]>("get_recent_entries", { limit: limit ?? 5 }),
  moveEntryCategory: (id: string, category: string) => invoke<null>("move_entry_category", { id, category }),
  renameCategory: (oldName: string, newName: string) => invoke<null>("rename_category", { oldName, newName }),
  deleteCategory: (name: string) => invoke<null>("delete_category", { name }),
  findDuplicatesByUrl: () => invoke<Json>("find_duplicates_by_url", {}),
  findEntriesByUrl: (url: string) => invoke<Json[]>("find_entries_by_url", { url }),
  generatePassword: (opts: GeneratorOptions) => invoke<string>("generate_password", { opts }),
  passwordStrength: (password: string) => invoke<Json>("password_strength", { password }),
  generatePassphrase: (wordCount?: Opt<number>, separator?: Opt<string>, lang?: Opt<string>) =>
    invoke<string>("generate_passphrase", {
      wordCount: wordCount ?? 4,
      separator: separator ?? "-",
      lang: lang ?? "es",
    }),
  getSyncStatus: () => invoke<Json>("get_sync_status", {}),
  cloudLogin: (email: string, password: string) => invoke<string | null>("cloud_login", { email, password }),
  cloudRegister: (email: string, password: string, displayName: string) =>
    invoke<Json>("cloud_register", { email, password, displayName }),
  cloudSendSignupOtp: (email: string) => invoke<null>("cloud_send_signup_otp", { email }),
  cloudCompleteRegistration: (email: string, otp: string, password: string, displayName: string) =>
    invoke<Json>("cloud_complete_registration", { email, otp, password, displayName }),
  cloudLogout: () => invoke<null>("cloud_logout", {}),
  cloudForgotPassword: (email: string) => invoke<null>("cloud_forgot_password", { email }),
  cloudResetPassword: (email: string, otp: string, newPassword: string) =>
    invoke<null>("cloud_reset_password", { email, otp, newPassword }),
  triggerSync: () => invoke<null>("trigger_sync", {}),
  getStoredSessionInfo: () => invoke<Json>("vault_get_stored_session_info", {}),
  restoreSession: (password: string) => invoke<string | null>("vault_restore_session", { password }),
  getVaultSetting: (key: string) => invoke<string | null>("vault_get_setting", { key }),
  setVaultSetting: (key: string, value: string) => invoke<null>("vault_set_setting", { key, value }),
  checkHibp: (password: string) => invoke<number>("check_hibp", { password }),
  vaultCheckPwned: () => invoke<Json>("vault_check_pwned", {}),
  recoveryStatus: () => invoke<Json>("recovery_status", {}),
  recoveryGenerate: (masterPassword: string) => invoke<string[]>("recovery_generate", { masterPassword }),
  recoveryUnlock: (code: string) => invoke<null>("recovery_unlock", { code }),
  recoveryUnlockRemote: (email: string, code: string) => invoke<Json>("recovery_unlock_remote", { email, code }),
  recoveryClear: () => invoke<null>("recovery_clear", {}),
  exportEntriesCsv: () => invoke<string>("export_entries_csv", {}),
  importEntriesCsv: (content: string) => invoke<number>("import_entries_csv", { content }),
  importBitwarden: (content: string) => invoke<number>("import_bitwarden", { content }),
  exportEncryptedBackup: (backupPassword: string) => invoke<string>("export_encrypted_backup", { backupPassword }),
  importEncryptedBackup: (content: string, backupPassword: string) =>
    invoke<number>("import_encrypted_backup", { content, backupPassword }),
  vaultHealth: (maxAgeDays?: Opt<number>) => invoke<Json>("vault_health", { maxAgeDays: maxAgeDays ?? null }),
  changePassword: (oldPassword: string, newPassword: string) =>
    invoke<null>("vault_change_password", { oldPassword, newPassword }),
  getTrash: () => invoke<Json[]>("get_trash", {}),
  restoreEntry: (id: string) => invoke<null>("restore_entry", { id }),
  purgeEntry: (id: string) => invoke<null>("purge_entry", { id }),
  emptyTrash: () => invoke<null>("empty_trash", {}),
  getPasswordHistory: (id: string) => invoke<Json[]>("get_password_history", { id }),
  getHistoryPassword: (historyId: string, entryId: string) =>
    invoke<string>("get_history_password", { historyId, entryId }),
  setContentProtection: (enabled: boolean) => invoke<null>("set_content_protection", { enabled }),
  setQuickAccessShortcut: (shortcut: string) => invoke<null>("set_quickaccess_shortcut", { shortcut }),
  getAccessLog: (limit?: Opt<number>) => invoke<Json[]>("get_access_log", { limit: limit ?? 200 }),
  clearAccessLog: () => invoke<null>("clear_access_log", {}),
  getAutoBackupConfig: () => invoke<Json>("get_auto_backup_config", {}),
  setAutoBackupConfig: (enabled: boolean, intervalHours: number, dir: string | null, preferredHour: number) =>
    invoke<null>("set_auto_backup_config", { enabled, intervalHours, dir, preferredHour }),
  autoBackupNow: () => invoke<Json>("auto_backup_now", {}),
  cloudMfaListFactors: () => invoke<Json[]>("cloud_mfa_list_factors", {}),
  cloudMfaEnroll: (factorType: string, phone?: string) => invoke<Json>("cloud_mfa_enroll", { factorType, phone }),
  cloudMfaVerifyEnroll: (factorId: string, challengeId: string, code: string) =>
    invoke<null>("cloud_mfa_verify_enroll", { factorId, challengeId, code }),
  cloudMfaChallenge: (factorId: string) => invoke<string>("cloud_mfa_challenge", { factorId }),
  cloudMfaVerify: (factorId: string, challengeId: string, code: string) =>
    invoke<null>("cloud_mfa_verify", { factorId, challengeId, code }),
  cloudMfaUnenroll: (factorId: string) => invoke<null>("cloud_mfa_unenroll", { factorId }),
  cloudOAuthStart: (provider: string) => invoke<string>("cloud_oauth_start", { provider }),
  cloudOAuthAwait: () => invoke<Json>("cloud_oauth_await", {}),
  cloudOAuthUnlock: (vaultPassword: string, displayName: string) =>
    invoke<string | null>("cloud_oauth_unlock", { vaultPassword, displayName }),
  getExtensionToken: () => invoke<string>("get_extension_token", {}),
  resetExtensionToken: () => invoke<string>("reset_extension_token", {}),
  getAllTags: () => invoke<string[]>("get_all_tags", {}),
  cloudSendCreate: (name: string, password: string, note: string, expiresInH: number, maxViews: number | null) =>
    invoke<Json>("cloud_send_create", { name, password, note, expiresInH, maxViews }),
  cloudSendList: () => invoke<Json[]>("cloud_send_list", {}),
  cloudSendDelete: (sendId: string) => invoke<null>("cloud_send_delete", { sendId }),
  discordStart: () => invoke<string>("cloud_discord_start", {}),
  discordStatus: () => invoke<Json>("cloud_discord_status", {}),
  discordUnlink: () => invoke<null>("cloud_discord_unlink", {}),
  teamCreateCategory: (name: string) => invoke<Json>("team_create_category", { name }),
  teamListCategories: () => invoke<Json[]>("team_list_categories", {}),
  teamDeleteCategory: (categoryId: string) => invoke<null>("team_delete_category", { categoryId }),
  teamRenameCategory: (categoryId: string, newName: string) =>
    invoke<null>("team_rename_category", { categoryId, newName }),
  teamInvite: (categoryId: string, categoryName: string, email: string) =>
    invoke<Json>("team_invite", { categoryId, categoryName, email }),
  teamListMembers: (categoryId: string) => invoke<Json[]>("team_list_members", { categoryId }),
  teamListInvitations: (categoryId: string) => invoke<Json[]>("team_list_invitations", { categoryId }),
  teamRemoveMember: (categoryId: string, memberId: string, memberLabel: string) =>
    invoke<null>("team_remove_member", { categoryId, memberId, memberLabel }),
  teamSetMemberRole: (categoryId: string, memberId: string, role: string, memberLabel: string) =>
    invoke<null>("team_set_member_role", { categoryId, memberId, role, memberLabel }),
  teamRevokeInvitation: (invitationId: string, categoryId: string, inviteeEmail: string) =>
    invoke<null>("team_revoke_invitation", { invitationId, categoryId, inviteeEmail }),
  teamLeave: (categoryId: string) => invoke<null>("team_leave", { categoryId }),
  teamListEntries: (categoryId: string, encKey: string) => invoke<Json[]>("team_list_entries", { categoryId, encKey }),
  teamAddEntry: (
    categoryId: string, encKey: string,
    title: string, username: string, password: string, url: string, notes: string, totp_secret: string,
  ) =>
    invoke<Json>("team_add_entry", {
      categoryId, encKey, entry: { title, username, password, url, notes, totp_secret },
    }),
  teamUpdateEntry: (
    entryId: string, categoryId: string, encKey: string,
    title: string, username: string, password: string, url: string, notes: string, totp_secret: string,
  ) =>
    invoke<null>("team_update_entry", {
      entryId, categoryId, encKey, entry: { title, username, password, url, notes, totp_secret },
    }),
  teamDeleteEntry: (entryId: string, categoryId: string, title: string) =>
    invoke<null>("team_delete_entry", { entryId, categoryId, title }),
  teamListAuditLog: (categoryId: string, limit?: number | null) =>
    invoke<Json[]>("team_list_audit_log", { categoryId, limit: limit === undefined ? 100 : limit }),
  teamMoveLocalEntry: (entryId: string, categoryId: string, encKey: string) =>
    invoke<null>("team_move_local_entry", { entryId, categoryId, encKey }),
  cloudFetchProfile: () => invoke<Json>("cloud_fetch_profile", {}),
  cloudSetDisplayName: (name: string) => invoke<null>("cloud_set_display_name", { name }),
  cloudUploadAvatar: (imageBytes: number[], fileName: string, mimeType: string) =>
    invoke<string>("cloud_upload_avatar", { imageBytes, fileName, mimeType }),
  cloudRemoveAvatar: () => invoke<null>("cloud_remove_avatar", {}),
  getStoredAvatar: () => invoke<string | null>("vault_get_avatar", {}),
  cloudChangeEmail: (newEmail: string, currentPassword: string) =>
    invoke<null>("cloud_change_email", { newEmail, currentPassword }),
};

export type Api = typeof api;
