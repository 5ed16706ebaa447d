#include <gtest/gtest.h>
#include <sqlite3.h>

#include "cloud/auth/account_secret.hpp"
#include "helpers/temp_dir.hpp"
#include "cloud_fixture.hpp"
#include "helpers/testhost_process.hpp"
#include "standins/standins.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kSalt = kAccountSalt;
constexpr const char* kMaster = kMasterPassword;
constexpr const char* kExpired = "Tu sesión cloud ha caducado. Inicia sesión de nuevo.";

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}, {"status", 200}}; }
json failed(const std::string& text) { return {{"ok", false}, {"error", text}, {"status", 200}}; }

std::int64_t count_rows(const std::string& path, const std::string& sql) {
    std::int64_t count = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

// The account commands through the testhost's real dispatcher, against the stand-ins.
class AccountThroughTestHost : public ::testing::Test {
protected:
    void SetUp() override {
        auto started = standins::StandIns::start();
        ASSERT_TRUE(started) << started.error();
        standins = std::move(*started);
        url = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_URL", standins->base_url());
        key = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_ANON_KEY", standins->anon_key());
        account_id = standins->create_user("ana@example.com", derive_cloud_auth_secret(kMaster, "ana@example.com"),
                                           {{"enc_salt", kSalt}});
        host = std::make_unique<TestHostProcess>(tmp.path().string());
        ASSERT_TRUE(host->ready()) << host->ready_line();
    }

    std::string file(const std::string& name) const { return (tmp.path() / "com.tolvarium.desktop" / name).string(); }
    std::string account_file() const { return file("vault-" + account_id + ".db"); }
    std::int64_t settings_named(const std::string& path, const std::string& key_name) const {
        return count_rows(path, "SELECT count(*) FROM settings WHERE key = '" + key_name + "' AND value <> ''");
    }
    json emitted_events() const {
        auto recorded = json::parse(host->client().Get("/__test/recorded", host->auth())->body);
        json events = json::array();
        for (const auto& call : recorded["calls"]) {
            if (call["call"] == "app.emit") events.push_back(call["event"]);
        }
        return events;
    }

    TempDir tmp;
    std::unique_ptr<standins::StandIns> standins;
    std::unique_ptr<ScopedEnv> url;
    std::unique_ptr<ScopedEnv> key;
    std::string account_id;
    std::unique_ptr<TestHostProcess> host;
};

TEST_F(AccountThroughTestHost, SignInRestoreAndSignOut) {
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok(nullptr));
    EXPECT_EQ(host->call("cloud_login", {{"email", " Ana@Example.com"}, {"password", "wrong"}}),
              failed("Email o contraseña incorrectos."));
    EXPECT_EQ(host->call("cloud_login", {{"email", " Ana@Example.com"}, {"password", kMaster}}), ok(nullptr));
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok("ana@example.com"));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    for (const char* key_name : {"salt", "verifier", "cloud_email", "cloud_enc_salt", "cloud_refresh_token", "cloud_user_id"}) {
        EXPECT_EQ(settings_named(account_file(), key_name), 1) << key_name;
    }
    EXPECT_EQ(settings_named(file("vault.db"), "cloud_user_id"), 1);

    json added = host->call("add_entry", {{"entry", {{"title", "Correo"}, {"username", "ana"}, {"password", "s3creta"},
                                                      {"url", ""}, {"notes", ""}, {"category", "General"}}}});
    ASSERT_TRUE(added["ok"].get<bool>()) << added.dump();

    EXPECT_EQ(host->call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host->call("vault_restore_session", {{"password", kMaster}}), ok(nullptr));
    EXPECT_EQ(host->call("get_entries")["value"].size(), 1u);

    EXPECT_EQ(host->call("vault_lock"), ok(nullptr));
    for (int attempt = 0; attempt < 3; ++attempt) {
        EXPECT_EQ(host->call("vault_restore_session", {{"password", "wrong"}}), failed("Contraseña incorrecta"));
    }
    json blocked = host->call("vault_restore_session", {{"password", kMaster}});
    EXPECT_TRUE(blocked["error"].get<std::string>().starts_with("Demasiados intentos fallidos. Espera ")) << blocked;
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM access_log WHERE event_type = 'restore_session_fail'"), 3);

    EXPECT_EQ(host->call("cloud_logout"), ok(nullptr));
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok(nullptr));
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_EQ(settings_named(file("vault.db"), "cloud_user_id"), 0);
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM entries"), 1) << "the account's file keeps its entries";
    EXPECT_EQ(settings_named(account_file(), "cloud_email"), 1);
}

TEST_F(AccountThroughTestHost, ARefusedRefreshWhileRunningEndsTheSessionAndTellsThePage) {
    standins->set_token_lifetime(10s);
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMaster}}), ok(nullptr));
    standins->add_fault(refresh_refusal(400, kInvalidGrant));

    // The master-password change needs a token, and the token needs a refresh.
    EXPECT_EQ(host->call("vault_change_password", {{"oldPassword", kMaster}, {"newPassword", "otra clave larga"}}),
              failed(kExpired));
    EXPECT_EQ(emitted_events(), json::array({"cloud-session-expired"}));
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok(nullptr));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
}

TEST_F(AccountThroughTestHost, ARefusedRefreshAtUnlockSendsBackToSignIn) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMaster}}), ok(nullptr));
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    standins->add_fault(refresh_refusal(400, kInvalidGrant));
    EXPECT_EQ(host->call("vault_restore_session", {{"password", kMaster}}), failed(kExpired));
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok(nullptr));
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM access_log WHERE event_type = 'cloud_session_expired'"), 1);
}

TEST_F(AccountThroughTestHost, UnlockWithoutTheBackendOpensTheLocalData) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMaster}}), ok(nullptr));
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    standins.reset();  // nothing listens on the backend's port any more
    EXPECT_EQ(host->call("vault_restore_session", {{"password", "wrong"}}), failed("Contraseña incorrecta"));
    EXPECT_EQ(host->call("vault_restore_session", {{"password", kMaster}}), ok(nullptr));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
}

TEST_F(AccountThroughTestHost, AMasterPasswordChangeChangesTheAccountPasswordToo) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMaster}}), ok(nullptr));
    EXPECT_EQ(host->call("vault_change_password", {{"oldPassword", kMaster}, {"newPassword", "otra clave larga"}}),
              ok(nullptr));
    auto update = standins->requests_to("PUT", "/auth/v1/user");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(json::parse(update[0].body)["password"], derive_cloud_auth_secret("otra clave larga", "ana@example.com"));
    ASSERT_EQ(host->call("cloud_logout"), ok(nullptr));
    EXPECT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMaster}}),
              failed("Email o contraseña incorrectos."));
    EXPECT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", "otra clave larga"}}), ok(nullptr));
}

}  // namespace
}  // namespace tolvarium::testing
