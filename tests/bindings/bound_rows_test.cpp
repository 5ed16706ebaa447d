#include <gtest/gtest.h>

#include "app/bindings/area_bindings.hpp"

namespace tolvarium {
namespace {

// Every row of the vault, entry, backup and generator areas reaches a body once the program's
// bindings are made: a body whose parameters do not fit its row would be refused, and its name
// would then answer "not found".
TEST(BoundRows, EveryVaultEntryBackupAndGeneratorRowHasItsBody) {
    CommandBindings bindings;
    bind_all_commands(bindings);
    for (const char* name :
         {"vault_unlock", "vault_change_password", "vault_lock", "vault_setup", "vault_reset", "vault_is_locked",
          "vault_is_initialized", "vault_get_setting", "vault_set_setting", "get_access_log", "clear_access_log",
          "get_entries", "add_entry", "update_entry", "delete_entry", "get_password", "get_totp_code",
          "toggle_favorite", "mark_entry_used", "move_entry_category", "get_recent_entries", "get_categories",
          "rename_category", "delete_category", "get_all_tags", "get_trash", "restore_entry", "purge_entry",
          "empty_trash", "get_password_history", "get_history_password", "vault_health", "find_entries_by_url",
          "find_duplicates_by_url", "export_entries_csv", "import_entries_csv", "import_bitwarden",
          "export_encrypted_backup", "import_encrypted_backup", "auto_backup_now", "get_auto_backup_config",
          "set_auto_backup_config", "generate_password", "generate_passphrase", "password_strength",
          "get_extension_token", "reset_extension_token"}) {
        EXPECT_NE(bindings.body_for(name), nullptr) << name;
    }
}

}  // namespace
}  // namespace tolvarium
