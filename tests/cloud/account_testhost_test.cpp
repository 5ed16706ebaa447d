#include <gtest/gtest.h>

#include "cloud/auth/account_secret.hpp"
#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kMaster = kMasterPassword;
constexpr const char* kExpired = "Tu sesión cloud ha caducado. Inicia sesión de nuevo.";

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
    // The sync that follows the change records the failure, so the page also hears of the status.
    EXPECT_EQ(emitted_events(), json::array({"sync-status-changed", "cloud-session-expired"}));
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
