// The command client: the one module that names the native commands. Each method sends the
// command's exact name and one object of camelCase arguments and hands back the promise of the
// native side unchanged: no state, no checks, no trimming, no change to results or errors (the
// main list alone is asked in a compact form, fetched as a body, and turned back into the same
// entries).
// Defaults apply when the caller passes nothing or null, except teamListAuditLog's limit, which
// falls back only when omitted. Argument types follow the native command table (an integer
// argument is a number, an optional one may be left out); api.contract.test.ts holds the two
// together. Result types are the records of ./types.

import { entriesFromWire, type EntryColumns } from "./api/entry-columns";
import { firstEntriesFromWire, type FirstEntriesWire } from "./api/first-entries";
import { invoke } from "./platform/core";
import type {
  AccessLogEntry,
  AutoBackupConfig,
  CloudProfile,
  DiscordStatus,
  Entry,
  EntryInput,
  ExtensionServiceStatus,
  GeneratorOptions,
  HealthReport,
  MfaEnrollment,
  MfaFactor,
  OAuthAwaitResult,
  PasswordHistoryItem,
  PasswordStrength,
  PwnedHit,
  RecoveredVault,
  RecoveryStatus,
  RestoreCounts,
  SendLink,
  SendSummary,
  SyncStats,
  SyncStatus,
  TeamAuditEntry,
  TeamCategory,
  TeamEntry,
  TeamInvitation,
  TeamInviteResult,
  TeamMember,
  TotpCode,
} from "./types";

export type { GeneratorOptions } from "./types";

type Opt<T> = T | null | undefined;
/** The id of a second factor that must be challenged next, or null when the sign-in is done. */
type PendingFactorId = string | null;

export const api = {
  isInitialized: () => invoke<boolean>("vault_is_initialized", {}),
  isLocked: () => invoke<boolean>("vault_is_locked", {}),
  setup: (password: string) => invoke<null>("vault_setup", { password }),
  /** true when the password matched, false for a wrong one. */
  unlock: (password: string) => invoke<boolean>("vault_unlock", { password }),
  lock: () => invoke<null>("vault_lock", {}),
  resetVault: () => invoke<null>("vault_reset", {}),
  /** Asked as columns, which cross into the page faster, and handed back as entry objects; the
   *  reply is fetched as a body together with the request, so it streams in as soon as it is written. */
  getEntries: (category?: Opt<string>, search?: Opt<string>) =>
    invoke<EntryColumns | Entry[]>(
      "get_entries", { category: category ?? null, search: search ?? "", columns: true }, { asBody: true },
    ).then(entriesFromWire),
  /** The first `first` rows of the whole list as the page shows it (favourites first, then `order`,
   *  titles compared by the page's `collation` locale), the number of entries the read listed, the
   *  list's stamp taken before the read, and `rest`: the token of the rest of that same read, which
   *  getEntriesRest hands this window once (null when the first rows are all there is). */
  getEntriesFirst: (first: number, category?: Opt<string>, search?: Opt<string>, order?: Opt<string>, collation?: Opt<string>) =>
    invoke<FirstEntriesWire>("get_entries_first", {
      first, category: category ?? null, search: search ?? "", order: order ?? "name-asc", collation: collation ?? null,
    }).then(firstEntriesFromWire),
  /** The rest of the read getEntriesFirst answered `token` for, fetched as a body like the whole list. */
  getEntriesRest: (token: string) =>
    invoke<EntryColumns | Entry[]>("get_entries_rest", { token }, { asBody: true }).then(entriesFromWire),
  getCategories: () => invoke<string[]>("get_categories", {}),
  /** The stamp of the entry list's content now; asked just before a list read, it dates its rows. */
  getEntryListStamp: () => invoke<string>("get_entry_list_stamp", {}),
  /** The ids a search of the list would show, in its order, while `stamp` is still the list's;
   *  `ids` is null once it moved. */
  searchEntryIds: (stamp: string, category?: Opt<string>, search?: Opt<string>) =>
    invoke<{ stamp: string; ids: number[] | null }>("search_entry_ids", { category: category ?? null, search: search ?? "", stamp }),
  /** The new entry's id. */
  addEntry: (entry: EntryInput) => invoke<number>("add_entry", { entry }),
  updateEntry: (id: number, entry: EntryInput) => invoke<null>("update_entry", { id, entry }),
  deleteEntry: (id: number) => invoke<null>("delete_entry", { id }),
  getPassword: (id: number) => invoke<string>("get_password", { id }),
  toggleFavorite: (id: number) => invoke<null>("toggle_favorite", { id }),
  getTotpCode: (id: number) => invoke<TotpCode>("get_totp_code", { id }),
  markEntryUsed: (id: number) => invoke<null>("mark_entry_used", { id }),
  getRecentEntries: (limit?: Opt<number>) => invoke<Entry[]>("get_recent_entries", { limit: limit ?? 5 }),
  moveEntryCategory: (id: number, category: string) => invoke<null>("move_entry_category", { id, category }),
  /** The number of entries renamed. */
  renameCategory: (oldName: string, newName: string) => invoke<number>("rename_category", { oldName, newName }),
  /** The number of entries moved to "General". */
  deleteCategory: (name: string) => invoke<number>("delete_category", { name }),
  findDuplicatesByUrl: () => invoke<Entry[][]>("find_duplicates_by_url", {}),
  findEntriesByUrl: (url: string) => invoke<Entry[]>("find_entries_by_url", { url }),
  generatePassword: (opts: GeneratorOptions) => invoke<string>("generate_password", { opts }),
  passwordStrength: (password: string) => invoke<PasswordStrength>("password_strength", { password }),
  generatePassphrase: (wordCount?: Opt<number>, separator?: Opt<string>, lang?: Opt<string>) =>
    invoke<string>("generate_passphrase", {
      wordCount: wordCount ?? 4,
      separator: separator ?? "-",
      lang: lang ?? "es",
    }),
  getSyncStatus: () => invoke<SyncStatus>("get_sync_status", {}),
  cloudLogin: (email: string, password: string) => invoke<PendingFactorId>("cloud_login", { email, password }),
  cloudRegister: (email: string, password: string, displayName: string) =>
    invoke<null>("cloud_register", { email, password, displayName }),
  cloudSendSignupOtp: (email: string) => invoke<null>("cloud_send_signup_otp", { email }),
  cloudCompleteRegistration: (email: string, otp: string, password: string, displayName: string) =>
    invoke<null>("cloud_complete_registration", { email, otp, password, displayName }),
  cloudLogout: () => invoke<null>("cloud_logout", {}),
  cloudForgotPassword: (email: string) => invoke<null>("cloud_forgot_password", { email }),
  /** With `factorCode` for an account with a second factor (asked for after the mailed code). */
  cloudResetPassword: (email: string, otp: string, newPassword: string, factorCode?: string) =>
    invoke<null>("cloud_reset_password", factorCode === undefined ? { email, otp, newPassword } : { email, otp, newPassword, factorCode }),
  triggerSync: () => invoke<SyncStats>("trigger_sync", {}),
  /** The stored account's e-mail, or null when none is stored. */
  getStoredSessionInfo: () => invoke<string | null>("vault_get_stored_session_info", {}),
  restoreSession: (password: string) => invoke<PendingFactorId>("vault_restore_session", { password }),
  getVaultSetting: (key: string) => invoke<string | null>("vault_get_setting", { key }),
  setVaultSetting: (key: string, value: string) => invoke<null>("vault_set_setting", { key, value }),
  /** How often the password occurs in the breach corpus; 0 when it does not. */
  checkHibp: (password: string) => invoke<number>("check_hibp", { password }),
  vaultCheckPwned: () => invoke<PwnedHit[]>("vault_check_pwned", {}),
  recoveryStatus: () => invoke<RecoveryStatus>("recovery_status", {}),
  /** The eight new recovery codes. */
  recoveryGenerate: (masterPassword: string) => invoke<string[]>("recovery_generate", { masterPassword }),
  /** Unlocks with the master password the code wraps and answers it; the code is used up only
   *  when the vault opened (an unlock that fails rejects with its text and keeps the code). */
  recoveryUnlock: (code: string) => invoke<RecoveredVault>("recovery_unlock", { code }),
  /** The master password the code wraps, from the account's cloud copy; nothing is used up. */
  recoveryUnlockRemote: (email: string, code: string) => invoke<string>("recovery_unlock_remote", { email, code }),
  recoveryClear: () => invoke<null>("recovery_clear", {}),
  /** The fresh codes were saved: they replace the earlier ones. */
  recoveryConfirm: () => invoke<null>("recovery_confirm", {}),
  /** Fresh codes not yet confirmed (kept across a lock), [] when none. */
  recoveryPending: () => invoke<string[]>("recovery_pending", {}),
  exportEntriesCsv: () => invoke<string>("export_entries_csv", {}),
  /** The number of entries added. */
  importEntriesCsv: (content: string) => invoke<number>("import_entries_csv", { content }),
  /** The number of entries added. */
  importBitwarden: (content: string) => invoke<number>("import_bitwarden", { content }),
  /** Adds the entries of a JSON list in one batch; the number added. */
  importEntries: (entries: string) => invoke<number>("import_entries", { entries }),
  exportEncryptedBackup: (backupPassword: string) => invoke<string>("export_encrypted_backup", { backupPassword }),
  /** The entries added, the backup's items left out as holding no entry, and the entries the
   *  vault already held. */
  importEncryptedBackup: (content: string, backupPassword: string) =>
    invoke<RestoreCounts>("import_encrypted_backup", { content, backupPassword }),
  vaultHealth: (maxAgeDays?: Opt<number>) => invoke<HealthReport>("vault_health", { maxAgeDays: maxAgeDays ?? null }),
  changePassword: (oldPassword: string, newPassword: string) =>
    // null, or the notice of a change that could not yet revoke the account's earlier recovery codes.
    invoke<string | null>("vault_change_password", { oldPassword, newPassword }),
  getTrash: () => invoke<Entry[]>("get_trash", {}),
  restoreEntry: (id: number) => invoke<null>("restore_entry", { id }),
  purgeEntry: (id: number) => invoke<null>("purge_entry", { id }),
  /** The number of entries deleted for good. */
  emptyTrash: () => invoke<number>("empty_trash", {}),
  getPasswordHistory: (id: number) => invoke<PasswordHistoryItem[]>("get_password_history", { id }),
  getHistoryPassword: (historyId: number, entryId: number) =>
    invoke<string>("get_history_password", { historyId, entryId }),
  setContentProtection: (enabled: boolean) => invoke<null>("set_content_protection", { enabled }),
  setQuickAccessShortcut: (shortcut: string) => invoke<null>("set_quickaccess_shortcut", { shortcut }),
  /** The icon service's base address ("" = no icons); the page adds the host and the size. */
  getFaviconServiceUrl: () => invoke<string>("get_favicon_service_url", {}),
  getAccessLog: (limit?: Opt<number>) => invoke<AccessLogEntry[]>("get_access_log", { limit: limit ?? 200 }),
  clearAccessLog: () => invoke<null>("clear_access_log", {}),
  getAutoBackupConfig: () => invoke<AutoBackupConfig>("get_auto_backup_config", {}),
  setAutoBackupConfig: (enabled: boolean, intervalHours: number, dir: string, preferredHour: number) =>
    invoke<null>("set_auto_backup_config", { enabled, intervalHours, dir, preferredHour }),
  /** The full path of the backup file written. */
  autoBackupNow: () => invoke<string>("auto_backup_now", {}),
  cloudMfaListFactors: () => invoke<MfaFactor[]>("cloud_mfa_list_factors", {}),
  cloudMfaEnroll: (factorType: string, phone?: string) =>
    invoke<MfaEnrollment>("cloud_mfa_enroll", { factorType, phone }),
  cloudMfaVerifyEnroll: (factorId: string, challengeId: string, code: string) =>
    invoke<null>("cloud_mfa_verify_enroll", { factorId, challengeId, code }),
  /** The challenge id to verify the code against. */
  cloudMfaChallenge: (factorId: string) => invoke<string>("cloud_mfa_challenge", { factorId }),
  cloudMfaVerify: (factorId: string, challengeId: string, code: string) =>
    invoke<null>("cloud_mfa_verify", { factorId, challengeId, code }),
  cloudMfaUnenroll: (factorId: string) => invoke<null>("cloud_mfa_unenroll", { factorId }),
  /** Gives the account's factor on an open vault whose session is below it; the pass that follows. */
  cloudMfaRaiseSession: (code: string) => invoke<SyncStats>("cloud_mfa_raise_session", { code }),
  /** The provider's authorize address, to open in the system browser. */
  cloudOAuthStart: (provider: string) => invoke<string>("cloud_oauth_start", { provider }),
  cloudOAuthAwait: () => invoke<OAuthAwaitResult>("cloud_oauth_await", {}),
  cloudOAuthCancel: () => invoke<null>("cloud_oauth_cancel", {}),
  /** `confirmedEmail`: the account's e-mail as shown to the user, who confirmed it is theirs. */
  cloudOAuthUnlock: (vaultPassword: string, displayName: string, confirmedEmail: string) =>
    invoke<PendingFactorId>("cloud_oauth_unlock", { vaultPassword, displayName, confirmedEmail }),
  getExtensionToken: () => invoke<string>("get_extension_token", {}),
  resetExtensionToken: () => invoke<string>("reset_extension_token", {}),
  getExtensionServiceStatus: () => invoke<ExtensionServiceStatus>("get_extension_service_status", {}),
  getAllTags: () => invoke<string[]>("get_all_tags", {}),
  cloudSendCreate: (name: string, password: string, note: string, expiresInH: number, maxViews: number) =>
    invoke<SendLink>("cloud_send_create", { name, password, note, expiresInH, maxViews }),
  cloudSendList: () => invoke<SendSummary[]>("cloud_send_list", {}),
  cloudSendDelete: (sendId: string) => invoke<null>("cloud_send_delete", { sendId }),
  /** The Discord linking address, to open in the system browser. */
  discordStart: () => invoke<string>("cloud_discord_start", {}),
  discordStatus: () => invoke<DiscordStatus>("cloud_discord_status", {}),
  discordUnlink: () => invoke<null>("cloud_discord_unlink", {}),
  teamCreateCategory: (name: string) => invoke<TeamCategory>("team_create_category", { name }),
  teamListCategories: () => invoke<TeamCategory[]>("team_list_categories", {}),
  teamDeleteCategory: (categoryId: string) => invoke<null>("team_delete_category", { categoryId }),
  teamRenameCategory: (categoryId: string, newName: string) =>
    invoke<null>("team_rename_category", { categoryId, newName }),
  teamInvite: (categoryId: string, categoryName: string, email: string) =>
    invoke<TeamInviteResult>("team_invite", { categoryId, categoryName, email }),
  teamListMembers: (categoryId: string) => invoke<TeamMember[]>("team_list_members", { categoryId }),
  teamListInvitations: (categoryId: string) => invoke<TeamInvitation[]>("team_list_invitations", { categoryId }),
  teamRemoveMember: (categoryId: string, memberId: string, memberLabel: string) =>
    invoke<null>("team_remove_member", { categoryId, memberId, memberLabel }),
  teamSetMemberRole: (categoryId: string, memberId: string, role: string, memberLabel: string) =>
    invoke<null>("team_set_member_role", { categoryId, memberId, role, memberLabel }),
  teamRevokeInvitation: (invitationId: string, categoryId: string, inviteeEmail: string) =>
    invoke<null>("team_revoke_invitation", { invitationId, categoryId, inviteeEmail }),
  teamLeave: (categoryId: string) => invoke<null>("team_leave", { categoryId }),
  teamListEntries: (categoryId: string, encKey: string) =>
    invoke<TeamEntry[]>("team_list_entries", { categoryId, encKey }),
  teamAddEntry: (
    categoryId: string, encKey: string,
    title: string, username: string, password: string, url: string, notes: string, totp_secret: string,
  ) =>
    invoke<TeamEntry>("team_add_entry", {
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
    invoke<TeamAuditEntry[]>("team_list_audit_log", { categoryId, limit: limit === undefined ? 100 : limit }),
  /** Copies a local entry into the team category and moves the local one to the trash. */
  teamMoveLocalEntry: (entryId: number, categoryId: string, encKey: string) =>
    invoke<null>("team_move_local_entry", { entryId, categoryId, encKey }),
  cloudFetchProfile: () => invoke<CloudProfile>("cloud_fetch_profile", {}),
  cloudSetDisplayName: (name: string) => invoke<null>("cloud_set_display_name", { name }),
  /** The avatar's public address. */
  cloudUploadAvatar: (imageBytes: number[], fileName: string, mimeType: string) =>
    invoke<string>("cloud_upload_avatar", { imageBytes, fileName, mimeType }),
  cloudRemoveAvatar: () => invoke<null>("cloud_remove_avatar", {}),
  /** The stored avatar address, or null when there is none. */
  getStoredAvatar: () => invoke<string | null>("vault_get_avatar", {}),
  /** Asks for a code at the new address; the account keeps its address until it is confirmed. */
  cloudChangeEmail: (newEmail: string, currentPassword: string) =>
    invoke<null>("cloud_change_email", { newEmail, currentPassword }),
  /** Confirms the change with the mailed code; the new address. */
  cloudConfirmEmailChange: (code: string, currentPassword: string) =>
    invoke<string>("cloud_confirm_email_change", { code, currentPassword }),
};

export type Api = typeof api;

/** The two commands the shell calls outside the client `api` (the update check and the main
 *  window's clipboard clearing); named here so that this module stays the one list of commands. */
export const shellCommands = {
  /** true when the program runs as a packaged install (which skips the update check). */
  isMsixPackage: () => invoke<boolean>("is_msix_package", {}),
  /** Empties the clipboard now; `scheduled` only tells the program a clear is due, so that it
   *  clears at quit when the page's timer did not get to it. */
  clearClipboard: (scheduled?: boolean) => invoke<null>("clear_clipboard", { scheduled }),
};
