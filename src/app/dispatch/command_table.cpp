/*
 * Holds the commands as a compile-time array and finds a row in it by name. Small helpers build
 * one argument or one row each, and compile-time checks tie the row count and the name lengths to
 * the array. Binding and dispatch both go through find_command, so a body and a request meet at
 * the same row. The array is constant and has static storage, so a pointer to a row stays valid
 * for the whole program and needs no lock, even inside a spawned task.
 */
#include "app/dispatch/command_table.hpp"

#include <initializer_list>

namespace tolvarium {
namespace {

// The type falls back to Text, so a numeric argument must name its own: required("id") alone would
// describe a string, and bind would refuse a function taking std::int64_t there. optional and
// default_by keep their initial values, false and None.
constexpr ArgSpec required(std::string_view key, ArgType type = ArgType::Text) { return ArgSpec{key, type}; }

// Optional, absent or null arrives as none; the body applies `number` (or nothing).
constexpr ArgSpec optional_body(std::string_view key, ArgType type, std::optional<std::int64_t> number = {}) {
    // The presence of a number decides default_by, not its value, so an explicit 0 would still be
    // recorded as Body. `limit` of get_access_log becomes Body with 200, while `columns` of
    // get_entries becomes None. In both cases a function given to bind must take a std::optional;
    // changing the number here does not change what the body applies.
    return ArgSpec{key, type, true, number ? DefaultBy::Body : DefaultBy::None, number, {}};
}

// Marks Body whatever the text is. `order` of get_entries_first records "name-asc", yet a bound
// function still sees an empty std::optional when the argument is absent.
constexpr ArgSpec optional_text_body(std::string_view key, std::string_view text) {
    return ArgSpec{key, ArgType::Text, true, DefaultBy::Body, std::nullopt, text};
}

// Optional whose default the decoder fills in before the body runs.
constexpr ArgSpec decoder_default_number(std::string_view key, ArgType type, std::int64_t number) {
    // DefaultBy::Decoder is what lets a bound function take the plain type although the argument
    // is optional: `wordCount` with its default 4 fits a std::uint64_t parameter. With Body or
    // None the same parameter would be refused. The number is stored as a signed 64-bit value even
    // for U64 and Usize.
    return ArgSpec{key, type, true, DefaultBy::Decoder, number, {}};
}

// The text counterpart: `separator` may be bound to a plain std::string, because the decoder
// supplies "-" when it is absent.
constexpr ArgSpec decoder_default_text(std::string_view key, std::string_view text) {
    return ArgSpec{key, ArgType::Text, true, DefaultBy::Decoder, std::nullopt, text};
}

// Builds one row. `takes` is a set of Takes bits joined with |, so V | W gives 1 | 8 = 9 and the
// row asks for both the vault and the calling window.
constexpr CommandSpec command(std::string_view name, CommandKind kind, std::uint8_t takes,
                              std::initializer_list<ArgSpec> args = {}) {
    CommandSpec command_spec{name, kind, {}, 0, takes};
    // arg_count is both the next free slot and, at the end, the length that args() exposes; slots
    // after it keep their initial values. A sixth argument would index past kMaxArgs (5), which is
    // not allowed in a constant expression, so such a row in kCommands stops the build.
    // get_entries_first and cloud_send_create already fill all five.
    for (const ArgSpec& arg : args) command_spec.arg_storage[command_spec.arg_count++] = arg;
    return command_spec;
}

using enum CommandKind;
using enum ArgType;
// Short names for the Takes bits, to keep rows on few lines. A function given to bind may ask for
// the vault, OAuth state or window only when its row has the matching bit.
constexpr std::uint8_t V = kTakesVault;
constexpr std::uint8_t O = kTakesOAuth;
constexpr std::uint8_t A = kTakesApp;
constexpr std::uint8_t W = kTakesWindow;
// Not DefaultBy::None, which keeps its scope in this file.
constexpr std::uint8_t None = kTakesNothing;

// The order of arguments in a row is part of its contract: binding checks types by position and
// hands values over by position, without comparing names. Swapping `oldPassword` and `newPassword`
// in vault_change_password would still bind, since both are Text, but the body would receive them
// the wrong way round. Change a row and its body together. The kind matters too: Sync runs the
// body on the thread that delivers the request, so long waits belong in Task rows.
constexpr CommandSpec kCommands[] = {
    // Vault, settings and access log
    command("vault_unlock", Task, V, {required("password")}),
    command("vault_change_password", Task, V, {required("oldPassword"), required("newPassword")}),
    command("vault_lock", Sync, V),
    command("vault_setup", Sync, V, {required("password")}),
    command("vault_reset", Sync, V),
    command("vault_is_locked", Sync, V),
    command("vault_is_initialized", Sync, V),
    command("vault_get_setting", Sync, V, {required("key")}),
    command("vault_set_setting", Sync, V, {required("key"), required("value")}),
    command("get_access_log", Sync, V, {optional_body("limit", I64, 200)}),
    command("clear_access_log", Sync, V),

    // Entries, categories, tags, trash, history and health
    command("get_entries", Sync, V,
            {optional_body("category", Text), optional_text_body("search", ""), optional_body("columns", Bool)}),
    command("get_entries_first", Sync, V | W,
            {required("first", Usize), optional_body("category", Text), optional_text_body("search", ""),
             optional_text_body("order", "name-asc"), optional_body("collation", Text)}),
    command("get_entries_rest", Sync, V | W, {required("token")}),
    command("get_entry_list_stamp", Sync, V),
    command("search_entry_ids", Sync, V,
            {optional_body("category", Text), optional_text_body("search", ""), required("stamp")}),
    command("add_entry", Sync, V, {required("entry", EntryInput)}),
    command("update_entry", Sync, V, {required("id", I64), required("entry", EntryInput)}),
    command("delete_entry", Sync, V, {required("id", I64)}),
    command("get_password", Sync, V, {required("id", I64)}),
    command("get_totp_code", Sync, V, {required("id", I64)}),
    command("toggle_favorite", Sync, V, {required("id", I64)}),
    command("mark_entry_used", Sync, V, {required("id", I64)}),
    command("move_entry_category", Sync, V, {required("id", I64), required("category")}),
    command("get_recent_entries", Sync, V, {optional_body("limit", I64, 5)}),
    command("get_categories", Sync, V),
    command("rename_category", Sync, V, {required("oldName"), required("newName")}),
    command("delete_category", Sync, V, {required("name")}),
    command("get_all_tags", Sync, V),
    command("get_trash", Sync, V),
    command("restore_entry", Sync, V, {required("id", I64)}),
    command("purge_entry", Sync, V, {required("id", I64)}),
    command("empty_trash", Sync, V),
    command("get_password_history", Sync, V, {required("id", I64)}),
    command("get_history_password", Sync, V, {required("historyId", I64), required("entryId", I64)}),
    command("vault_health", Sync, V, {optional_body("maxAgeDays", I64, 90)}),
    command("find_entries_by_url", Sync, V, {required("url")}),
    command("find_duplicates_by_url", Sync, V),

    // Import, export and backups
    command("export_entries_csv", Sync, V),
    command("import_entries_csv", Sync, V, {required("content")}),
    command("import_bitwarden", Sync, V, {required("content")}),
    command("import_entries", Sync, V, {required("entries")}),
    command("export_encrypted_backup", Sync, V, {required("backupPassword")}),
    command("import_encrypted_backup", Sync, V, {required("content"), required("backupPassword")}),
    command("auto_backup_now", Sync, V),
    command("get_auto_backup_config", Sync, V),
    command("set_auto_backup_config", Sync, V,
            {required("enabled", Bool), required("intervalHours", U64), required("dir"), required("preferredHour", I32)}),

    // Generator
    command("generate_password", Sync, None, {required("opts", GeneratorOptions)}),
    command("generate_passphrase", Sync, None,
            {decoder_default_number("wordCount", Usize, 4), decoder_default_text("separator", "-"),
             decoder_default_text("lang", "es")}),
    command("password_strength", Sync, None, {required("password")}),

    // Shell and windows
    command("set_quickaccess_shortcut", Sync, A, {required("shortcut")}),
    command("set_content_protection", Sync, V | W, {required("enabled", Bool)}),
    command("clear_clipboard", Sync, None, {optional_body("scheduled", Bool)}),
    command("is_msix_package", Sync, None),
    command("get_favicon_service_url", Sync, None),

    // Cloud account and session
    command("cloud_send_signup_otp", Task, V, {required("email")}),
    command("cloud_complete_registration", Task, V | A,
            {required("email"), required("otp"), required("password"), required("displayName")}),
    command("cloud_register", Task, V | A, {required("email"), required("password"), required("displayName")}),
    command("cloud_login", Task, V | A, {required("email"), required("password")}),
    command("cloud_logout", Task, V | A),
    command("vault_restore_session", Task, V, {required("password")}),
    command("vault_get_stored_session_info", Sync, V),
    command("cloud_forgot_password", Task, V, {required("email")}),
    command("cloud_reset_password", Task, V,
            {required("email"), required("otp"), required("newPassword"), optional_body("factorCode", Text)}),
    command("cloud_change_email", Task, V, {required("newEmail"), required("currentPassword")}),
    command("cloud_confirm_email_change", Task, V, {required("code"), required("currentPassword")}),
    command("cloud_oauth_start", Task, O | V, {required("provider")}),
    command("cloud_oauth_await", Task, O | V),
    command("cloud_oauth_cancel", Sync, O),
    command("cloud_oauth_unlock", Task, O | V | A,
            {required("vaultPassword"), required("displayName"), required("confirmedEmail")}),
    command("cloud_mfa_enroll", Task, V, {required("factorType"), optional_body("phone", Text)}),
    command("cloud_mfa_challenge", Task, V, {required("factorId")}),
    command("cloud_mfa_verify", Task, V, {required("factorId"), required("challengeId"), required("code")}),
    command("cloud_mfa_verify_enroll", Task, V, {required("factorId"), required("challengeId"), required("code")}),
    command("cloud_mfa_unenroll", Task, V, {required("factorId")}),
    command("cloud_mfa_list_factors", Task, V),
    command("cloud_mfa_raise_session", Task, V, {required("code")}),
    command("cloud_fetch_profile", Task, V),
    command("cloud_set_display_name", Task, V, {required("name")}),
    command("cloud_upload_avatar", Task, V, {required("imageBytes", Bytes), required("fileName"), required("mimeType")}),
    command("cloud_remove_avatar", Task, V),
    command("vault_get_avatar", Sync, V),

    // Sync and online services
    command("trigger_sync", Task, V),
    command("get_sync_status", Sync, V),
    command("check_hibp", Task, None, {required("password")}),
    command("vault_check_pwned", Task, V),
    command("recovery_generate", Task, V, {required("masterPassword")}),
    command("recovery_status", Sync, V),
    command("recovery_confirm", Task, V),
    command("recovery_pending", Sync, V),
    command("recovery_unlock", Task, V, {required("code")}),
    command("recovery_unlock_remote", Task, V, {required("email"), required("code")}),
    command("recovery_clear", Task, V),
    command("cloud_send_create", Task, V,
            {required("name"), required("password"), required("note"), required("expiresInH", I64),
             required("maxViews", I64)}),
    command("cloud_send_list", Task, V),
    command("cloud_send_delete", Task, V, {required("sendId")}),
    command("cloud_discord_start", Task, V),
    command("cloud_discord_status", Task, V),
    command("cloud_discord_unlink", Task, V),

    // Teams
    command("team_create_category", Task, V, {required("name")}),
    command("team_list_categories", Task, V),
    command("team_rename_category", Task, V, {required("categoryId"), required("newName")}),
    command("team_delete_category", Task, V, {required("categoryId")}),
    command("team_add_entry", Task, V, {required("categoryId"), required("encKey"), required("entry", TeamEntryInput)}),
    command("team_update_entry", Task, V,
            {required("entryId"), required("categoryId"), required("encKey"), required("entry", TeamEntryInput)}),
    command("team_delete_entry", Task, V, {required("entryId"), required("categoryId"), required("title")}),
    command("team_list_entries", Task, V, {required("categoryId"), required("encKey")}),
    command("team_move_local_entry", Task, V, {required("entryId", I64), required("categoryId"), required("encKey")}),
    command("team_invite", Task, V, {required("categoryId"), required("categoryName"), required("email")}),
    command("team_list_invitations", Task, V, {required("categoryId")}),
    command("team_revoke_invitation", Task, V, {required("invitationId"), required("categoryId"), required("inviteeEmail")}),
    command("team_list_members", Task, V, {required("categoryId")}),
    command("team_set_member_role", Task, V,
            {required("categoryId"), required("memberId"), required("role"), required("memberLabel")}),
    command("team_remove_member", Task, V, {required("categoryId"), required("memberId"), required("memberLabel")}),
    command("team_leave", Task, V, {required("categoryId")}),
    command("team_list_audit_log", Task, V, {required("categoryId"), optional_body("limit", U32, 100)}),

    // Browser-extension bridge
    command("get_extension_token", Sync, V),
    command("reset_extension_token", Sync, V),
    command("get_extension_service_status", Sync, None),
};

// A row cannot be added or lost without changing this number as well.
static_assert(std::size(kCommands) == 119);

// Set by add_entry and get_trash, 9 bytes each.
constexpr std::size_t kShortestName = 9;
// Set by vault_get_stored_session_info, 29 bytes. Both limits are inclusive.
constexpr std::size_t kLongestName = 29;

// Shows that no row falls outside the limits, not that the limits are tight: removing the longest
// command would still pass. A new name of 30 bytes fails the build until kLongestName is raised.
constexpr bool lengths_hold() {
    for (const CommandSpec& command_spec : kCommands) {
        if (command_spec.name.size() < kShortestName || command_spec.name.size() > kLongestName) return false;
    }
    return true;
}
static_assert(lengths_hold(), "the quick length refusal must not hide a command");

}  // namespace

std::span<const CommandSpec> command_table() { return kCommands; }

const CommandSpec* find_command(std::string_view name) {
    // Turns away the empty name and other impossible lengths before the scan.
    if (name.size() < kShortestName || name.size() > kLongestName) return nullptr;
    for (const CommandSpec& command_spec : kCommands) {
        // Rows are compared in table order and case counts, so "Get_Trash" finds nothing. The
        // address is that of the array element, not of a copy.
        if (command_spec.name == name) return &command_spec;
    }
    return nullptr;
}

// The views point at string literals, so callers may keep them.
std::string_view type_word(ArgType type) {
    switch (type) {
        case ArgType::Text: return "a string";
        case ArgType::I64: return "i64";
        case ArgType::U64: return "u64";
        case ArgType::Usize: return "usize";
        case ArgType::I32: return "i32";
        case ArgType::U32: return "u32";
        case ArgType::Bool: return "a boolean";
        // The word for the whole array; the header's "u8" does not come from here.
        case ArgType::Bytes: return "a sequence";
        case ArgType::EntryInput: return "struct EntryInput";
        case ArgType::TeamEntryInput: return "struct TeamEntryInput";
        case ArgType::GeneratorOptions: return "struct GeneratorOptions";
    }
    // Reached only by a value that matches no enumerator. The switch has no default, so a compiler
    // can warn when a new ArgType has no case.
    return "a value";
}

}  // namespace tolvarium
