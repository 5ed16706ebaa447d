// What a password reset leaves on the device and on the account, through the testhost's
// dispatcher against the stand-ins: the reset account's own file is wiped whichever file is open
// (another account's or the device's own keeps everything it had), and the new master password's
// key becomes the account's, so that the next sign-in starts an empty vault that syncs.

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "testhost_fixture.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

constexpr const char* kNewMaster = "nueva clave maestra";

// What is open on the device while the other account is reset.
struct OpenWhileResetting {
    const char* name;
    bool another_account;  // ana's account file; otherwise the device's own "vault.db", set up locally
    friend void PrintTo(const OpenWhileResetting& open, std::ostream* out) { *out << open.name; }
};

class PasswordResetOfAnotherFile : public AccountThroughTestHost,
                                   public ::testing::WithParamInterface<OpenWhileResetting> {
protected:
    std::int64_t entries_in(const std::string& path) const { return count_rows(path, "SELECT count(*) FROM entries"); }
    // Every setting of the file, so that any change to the open file shows.
    static std::map<std::string, std::string> settings_of(const std::string& path) {
        std::map<std::string, std::string> settings;
        auto conn = Connection::open_existing(path);
        if (!conn) return settings;
        auto rows = conn->prepare("SELECT key, value FROM settings");
        while (rows && rows->step().value_or(false)) settings[rows->column_text(0).value_or("")] = rows->column_text(1).value_or("");
        return settings;
    }
};

TEST_P(PasswordResetOfAnotherFile, WipesTheResetAccountsFileAndLeavesTheOpenOneAlone) {
    const std::string carla = create_account("carla@example.com");
    const std::string carla_file = file("vault-" + carla + ".db");
    ASSERT_EQ(host->call("cloud_login", {{"email", "carla@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    ASSERT_TRUE(host->call("add_entry", entry_named("Carla banco"))["ok"].get<bool>());
    ASSERT_TRUE(host->call("trigger_sync")["ok"].get<bool>());
    ASSERT_EQ(host->call("cloud_logout"), ok(nullptr));
    ASSERT_EQ(entries_in(carla_file), 1);

    std::string open_file;
    if (GetParam().another_account) {
        ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
        open_file = account_file();
    } else {
        ASSERT_EQ(host->call("vault_setup", {{"password", "clave local"}}), ok(nullptr));
        open_file = file("vault.db");
    }
    ASSERT_TRUE(host->call("add_entry", entry_named("Abierta"))["ok"].get<bool>());
    const json session_before = host->call("vault_get_stored_session_info");
    const auto settings_before = settings_of(open_file);

    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "carla@example.com"}}), ok(nullptr));
    EXPECT_EQ(host->call("cloud_reset_password", {{"email", "carla@example.com"},
                                                  {"otp", standins->latest_code("carla@example.com")},
                                                  {"newPassword", kNewMaster}}),
              ok(nullptr));

    // Carla's file holds nothing under the forgotten key any more: no entry, no verifier, no session.
    EXPECT_EQ(entries_in(carla_file), 0);
    EXPECT_EQ(count_rows(carla_file, "SELECT count(*) FROM settings"), 0);
    // The open file is exactly as it was, still unlocked.
    EXPECT_EQ(entries_in(open_file), 1);
    EXPECT_EQ(settings_of(open_file), settings_before);
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    EXPECT_EQ(host->call("vault_get_stored_session_info"), session_before);
    EXPECT_EQ(host->call("get_entries")["value"].size(), 1u);

    // Carla comes back with the new master password to an empty vault that her new key opens,
    // and only that key.
    if (GetParam().another_account) {
        ASSERT_EQ(host->call("cloud_logout"), ok(nullptr));
    }
    ASSERT_EQ(host->call("cloud_login", {{"email", "carla@example.com"}, {"password", kNewMaster}}), ok(nullptr));
    EXPECT_EQ(host->call("get_entries")["value"], json::array());
    // Her new key is the account's: what she adds now reaches the backend.
    ASSERT_TRUE(host->call("add_entry", entry_named("Carla nueva"))["ok"].get<bool>());
    EXPECT_EQ(host->call("trigger_sync")["value"]["uploaded"], 1) << host->call("get_sync_status").dump();
    std::size_t carla_rows = 0;
    for (const json& row : standins->table_rows("vault_entries")) carla_rows += row["user_id"] == carla ? 1 : 0;
    EXPECT_EQ(carla_rows, 1u);
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    EXPECT_FALSE(host->call("vault_restore_session", {{"password", kMasterPassword}})["ok"].get<bool>());
    EXPECT_EQ(host->call("vault_restore_session", {{"password", kNewMaster}}), ok(nullptr));
    const json entries = host->call("get_entries")["value"];
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0]["title"], "Carla nueva");
}

using PasswordReset = AccountThroughTestHost;

// The file is known by what it is on disk: an expired session took cloud_user_id out of it, and
// it is still the account's file, open at the unlock screen that offers the reset.
TEST_F(PasswordReset, WipesTheAccountsOpenFileAfterItsSessionExpired) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    ASSERT_TRUE(host->call("add_entry", entry_named("Banco"))["ok"].get<bool>());
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    const int refusal = standins->add_fault(refresh_refusal(400, kInvalidGrant));
    ASSERT_FALSE(host->call("vault_restore_session", {{"password", kMasterPassword}})["ok"].get<bool>());
    standins->remove_fault(refusal);
    ASSERT_EQ(settings_named(account_file(), "cloud_user_id"), 0);

    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "ana@example.com"}}), ok(nullptr));
    EXPECT_EQ(host->call("cloud_reset_password", {{"email", "ana@example.com"},
                                                  {"otp", standins->latest_code("ana@example.com")},
                                                  {"newPassword", kNewMaster}}),
              ok(nullptr));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM entries"), 0);
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM settings WHERE key IN ('salt', 'verifier')"), 0);
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kNewMaster}}), ok(nullptr));
    EXPECT_EQ(host->call("get_entries")["value"], json::array());
}

// Until the account names the new key, the file stays as it was: a reset that stopped there is
// taken up again by the next code, and no device is left with a wiped file the account refuses.
TEST_F(PasswordReset, ARefusedKeyCheckFailsTheResetAndTheNextCodeFinishesIt) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    ASSERT_TRUE(host->call("add_entry", entry_named("Banco"))["ok"].get<bool>());
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    standins->add_fault({.method = "POST", .path = "/rest/v1/rpc/publish_vault_key_check", .status = 503, .times = 1});
    const json reset = {{"email", "ana@example.com"}, {"newPassword", kNewMaster}};

    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "ana@example.com"}}), ok(nullptr));
    json first = reset;
    first["otp"] = standins->latest_code("ana@example.com");
    EXPECT_EQ(host->call("cloud_reset_password", first),
              failed("Error del servidor (503) en clave de la cuenta. Inténtalo de nuevo."));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM entries"), 1);
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok("ana@example.com"));

    standins->clear_mail_sends();  // the second code within the service's minute
    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "ana@example.com"}}), ok(nullptr));
    json second = reset;
    second["otp"] = standins->latest_code("ana@example.com");
    EXPECT_EQ(host->call("cloud_reset_password", second), ok(nullptr));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM entries"), 0);
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kNewMaster}}), ok(nullptr));
    ASSERT_TRUE(host->call("add_entry", entry_named("Nueva"))["ok"].get<bool>());
    EXPECT_EQ(host->call("trigger_sync")["value"]["uploaded"], 1) << host->call("get_sync_status").dump();
}

INSTANTIATE_TEST_SUITE_P(OpenFiles, PasswordResetOfAnotherFile,
                         ::testing::Values(OpenWhileResetting{"AnotherAccountsFile", true},
                                           OpenWhileResetting{"TheDevicesOwnVault", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvarium::testing
