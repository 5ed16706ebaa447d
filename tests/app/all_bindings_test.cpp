/*
 * Checks that the application's binding functions connect commands and background tasks to code.
 * It fills a fresh command table, looks up a handwritten list of names in it, then compares the
 * table's size with the list's length. The background hooks are filled separately and tested one
 * by one. Only the wiring is examined: the test calls no command body and no hook.
 */
#include <gtest/gtest.h>

#include "app/bindings/area_bindings.hpp"

namespace tolvarium {
namespace {

// Every body that exists is reachable by its command: a binding that did not fit its row would
// be missing here (binding refuses it).
TEST(AllBindings, EveryExistingBodyIsBoundToItsRow) {
    CommandBindings bindings;
    bind_all_commands(bindings);
    // The expected command names, kept by hand. Binding a new command or removing one means
    // changing this list too, or one of the two checks below fails. The array takes its length
    // from the names, so no separate count needs updating.
    const char* bound[] = {
        "set_quickaccess_shortcut", "set_content_protection", "clear_clipboard", "is_msix_package", "get_favicon_service_url",
        "vault_unlock", "vault_change_password", "vault_lock", "vault_setup", "vault_reset", "vault_is_locked",
        "vault_is_initialized", "vault_get_setting", "vault_set_setting", "get_access_log", "clear_access_log",
        "export_entries_csv", "import_entries_csv", "import_bitwarden", "import_entries", "export_encrypted_backup",
        "import_encrypted_backup", "auto_backup_now", "get_auto_backup_config", "set_auto_backup_config",
        "generate_password", "generate_passphrase", "password_strength",
        "get_extension_token", "reset_extension_token", "get_extension_service_status",
        "get_entries", "get_entries_first", "get_entries_rest", "get_entry_list_stamp", "search_entry_ids", "add_entry", "update_entry", "delete_entry", "mark_entry_used", "toggle_favorite",
        "restore_entry", "purge_entry", "get_password", "get_totp_code", "move_entry_category",
        "get_recent_entries", "find_entries_by_url", "find_duplicates_by_url", "get_trash", "empty_trash",
        "get_categories", "get_all_tags", "rename_category", "delete_category", "get_password_history",
        "get_history_password", "vault_health",
        "vault_get_stored_session_info", "vault_restore_session", "cloud_login", "cloud_logout",
        "cloud_send_signup_otp", "cloud_complete_registration", "cloud_register", "cloud_forgot_password",
        "cloud_reset_password", "cloud_change_email", "cloud_confirm_email_change", "cloud_mfa_enroll", "cloud_mfa_challenge", "cloud_mfa_verify",
        "cloud_mfa_verify_enroll", "cloud_mfa_unenroll", "cloud_mfa_list_factors", "cloud_mfa_raise_session", "cloud_fetch_profile",
        "cloud_set_display_name", "cloud_upload_avatar", "cloud_remove_avatar", "vault_get_avatar",
        "cloud_oauth_start", "cloud_oauth_await", "cloud_oauth_cancel", "cloud_oauth_unlock",
        "team_create_category", "team_list_categories", "team_rename_category", "team_delete_category",
        "team_list_audit_log", "team_list_members", "team_set_member_role", "team_remove_member", "team_leave",
        "team_invite", "team_list_invitations", "team_revoke_invitation",
        "team_add_entry", "team_update_entry", "team_delete_entry", "team_list_entries", "team_move_local_entry",
        "get_sync_status", "trigger_sync",
        "recovery_generate", "recovery_unlock", "recovery_unlock_remote", "recovery_clear", "recovery_status",
        "recovery_confirm", "recovery_pending",
        "cloud_send_create", "cloud_send_list", "cloud_send_delete", "check_hibp", "vault_check_pwned",
        "cloud_discord_start", "cloud_discord_status", "cloud_discord_unlink",
    };
    // EXPECT lets the loop go on after a failure, so one run reports each missing command, and the
    // streamed name tells which one it was.
    for (const char* name : bound) EXPECT_NE(bindings.body_for(name), nullptr) << name;
    // The loop cannot notice a command that is bound but not listed; the size can. With one such
    // extra command, every lookup passes, yet size() is one more than the list's length. A name
    // listed twice also passes the loop, but makes the list one longer than its distinct names.
    EXPECT_EQ(bindings.size(), std::size(bound));

    BackgroundTaskHooks hooks;
    bind_all_background_tasks(hooks);
    // Each hook is tested only for being set. There is no size check here as there is for
    // commands, so a new hook is covered only once it gets its own line.
    EXPECT_TRUE(hooks.browser_ext_server);
    EXPECT_TRUE(hooks.auto_backup_check);
    EXPECT_TRUE(hooks.session_refresh_pass);
    EXPECT_TRUE(hooks.sync_pass);
}

}  // namespace
}  // namespace tolvarium
