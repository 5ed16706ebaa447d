#include <gtest/gtest.h>
#include <sys/stat.h>

#include "helpers/vault_fixture.hpp"

namespace tolvarium {
namespace {

using testing::VaultTest;

TEST_F(VaultTest, SettingsStoreReplaceAndDelete) {
    EXPECT_FALSE(vault.get_setting("auto_lock_minutes"));
    ASSERT_TRUE(vault.set_setting("auto_lock_minutes", "5"));
    ASSERT_TRUE(vault.set_setting("auto_lock_minutes", "15"));
    EXPECT_EQ(vault.get_setting("auto_lock_minutes"), "15");
    ASSERT_TRUE(vault.delete_setting("auto_lock_minutes"));
    EXPECT_FALSE(vault.get_setting("auto_lock_minutes"));
    EXPECT_TRUE(vault.delete_setting("auto_lock_minutes")) << "deleting a missing key succeeds";

    ASSERT_TRUE(vault.set_setting("display_name", ""));
    EXPECT_EQ(vault.get_setting("display_name"), "") << "empty is present, not absent";
}

TEST_F(VaultTest, SettingsAndLogWorkWhileLocked) {
    ASSERT_TRUE(vault.is_locked());
    EXPECT_TRUE(vault.set_setting("k", "v"));
    EXPECT_TRUE(vault.insert_access_log("unlock_fail", "Contraseña incorrecta"));
    EXPECT_EQ(vault.list_access_log(10).value().size(), 1u);
    EXPECT_TRUE(vault.clear_access_log());
}

TEST_F(VaultTest, AccessLogKeepsTheNewest500) {
    ASSERT_TRUE(vault.connection().execute_batch("BEGIN"));
    for (int i = 1; i <= 501; ++i) vault.log_access("auto_backup", "file-" + std::to_string(i));
    ASSERT_TRUE(vault.connection().execute_batch("COMMIT"));

    auto all = vault.list_access_log(-1).value();
    ASSERT_EQ(all.size(), 500u);
    EXPECT_EQ(all.front().detail, "file-501");
    EXPECT_EQ(all.back().detail, "file-2") << "the first row is the one that is gone";

    auto newest = vault.list_access_log(200).value();
    ASSERT_EQ(newest.size(), 200u);
    for (std::size_t i = 1; i < newest.size(); ++i) EXPECT_GT(newest[i - 1].id, newest[i].id);
    EXPECT_TRUE(vault.list_access_log(0).value().empty());
}

TEST_F(VaultTest, AccessLogIdsGrowPastAClear) {
    vault.log_access("unlock_ok", "");
    const auto before = vault.list_access_log(1).value().front().id;
    ASSERT_TRUE(vault.clear_access_log());
    EXPECT_TRUE(vault.list_access_log(10).value().empty());
    vault.log_access("unlock_ok", "");
    EXPECT_GT(vault.list_access_log(1).value().front().id, before);
}

TEST_F(VaultTest, AccessLogLeavesOutRowsThatCannotBeRead) {
    vault.log_access("cloud_login", "ana@example.com");
    ASSERT_TRUE(vault.connection().execute_batch("INSERT INTO access_log (event_type, detail) VALUES ('x', NULL)"));
    vault.log_access("cloud_logout", "");
    auto rows = vault.list_access_log(10).value();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].event_type, "cloud_logout");
    EXPECT_EQ(rows[1].event_type, "cloud_login");
}

TEST_F(VaultTest, AccessLogEntrySerialisesInItsKeyOrder) {
    vault.log_access("ext_fill", "https://example.com");
    const auto entry = vault.list_access_log(1).value().front();
    const std::string json = to_json(entry).dump();
    EXPECT_TRUE(json.starts_with("{\"id\":" + std::to_string(entry.id) +
                                 ",\"event_type\":\"ext_fill\",\"detail\":\"https://example.com\",\"created_at\":\""))
        << json;
    // SQLite's own UTC text: "YYYY-MM-DD HH:MM:SS".
    ASSERT_EQ(entry.created_at.size(), 19u);
    EXPECT_EQ(entry.created_at[10], ' ');
}

TEST_F(VaultTest, LoggingIntoAFileThatBecameReadOnlyNeverFailsTheCaller) {
    ASSERT_TRUE(vault.connection().execute_batch("PRAGMA query_only=ON"));
    vault.log_access("unlock_ok", "");  // returns normally
    EXPECT_FALSE(vault.insert_access_log("unlock_ok", ""));
    EXPECT_FALSE(vault.set_setting("k", "v"));
    EXPECT_FALSE(vault.get_setting("k"));
}

}  // namespace
}  // namespace tolvarium
