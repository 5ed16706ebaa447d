#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/bindings/entry_input_arg.hpp"
#include "app/bindings/vault_services.hpp"

namespace tolvarium {
namespace {

TEST(VaultAreaBindings, EveryBodyFitsItsRowOfTheCommandTable) {
    CommandBindings bindings;
    EXPECT_TRUE(bind_vault_commands(bindings));
    const char* names[] = {
        "vault_unlock", "vault_change_password", "vault_lock", "vault_setup", "vault_reset", "vault_is_locked",
        "vault_is_initialized", "vault_get_setting", "vault_set_setting", "get_access_log", "clear_access_log",
        "get_entries", "get_entries_first", "get_entries_rest", "get_entry_list_stamp", "search_entry_ids", "add_entry",
        "update_entry", "delete_entry",
        "get_password", "get_totp_code",
        "toggle_favorite", "mark_entry_used", "move_entry_category", "get_recent_entries", "get_categories",
        "rename_category", "delete_category", "get_all_tags", "get_trash", "restore_entry", "purge_entry",
        "empty_trash", "get_password_history", "get_history_password", "vault_health", "find_entries_by_url",
        "find_duplicates_by_url", "export_entries_csv", "import_entries_csv", "import_bitwarden", "import_entries",
        "export_encrypted_backup", "import_encrypted_backup", "auto_backup_now", "get_auto_backup_config",
        "set_auto_backup_config",
    };
    for (const char* name : names) EXPECT_NE(bindings.body_for(name), nullptr) << name;
    EXPECT_EQ(bindings.size(), std::size(names));

    BackgroundTaskHooks hooks;
    bind_vault_background(hooks);
    EXPECT_TRUE(static_cast<bool>(hooks.auto_backup_check));
}

TEST(VaultAreaBindings, EntryArgumentReadsEveryField) {
    nlohmann::ordered_json record = {{"title", "t"},      {"username", "u"},     {"password", "p"},
                                     {"url", "w"},        {"notes", "n"},        {"category", "c"},
                                     {"entry_type", "note"}, {"totp_secret", "s"}, {"custom_fields", "[1]"},
                                     {"tags", "x"}};
    const EntryInput expected{"t", "u", "p", "w", "n", "c", "note", "s", "[1]", "x"};
    EXPECT_EQ(ArgReader<EntryInput>::read(record), expected);
}

class RuntimeUnlockTest : public testing::SharedVaultTest {};

TEST_F(RuntimeUnlockTest, UnlockDerivesOnTheBlockingPool) {
    testing::write_key_check(vault, testing::kKnownSalt, testing::old_master_key());
    Runtime runtime(1, 1);
    const auto services = runtime_unlock_services(runtime);
    EXPECT_EQ(commands::vault_unlock(testing::kOldMaster, *state, services), true);
    ASSERT_FALSE(vault.is_locked());
    EXPECT_EQ(*vault.require_key(), testing::old_master_key());
}

}  // namespace
}  // namespace tolvarium
