// A device that signed in before the account's second factor was turned on elsewhere gives the
// factor where it is, through the testhost's real dispatcher against the stand-ins: a wrong code
// changes nothing, the right one raises the device's own session and its held edits go up at once.

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "cloud_fixture.hpp"
#include "helpers/testhost_process.hpp"
#include "standins/standins.hpp"
#include "support/base64.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

json failed(const std::string& text) { return {{"ok", false}, {"error", text}, {"status", 200}}; }

// The `aal` claim of a JWT-shaped access token ("" when it does not read).
std::string assurance_of(const std::string& bearer) {
    const std::string token = bearer.rfind("Bearer ", 0) == 0 ? bearer.substr(7) : bearer;
    const auto first = token.find('.'), second = token.find('.', first + 1);
    if (first == std::string::npos || second == std::string::npos) return "";
    std::string payload = token.substr(first + 1, second - first - 1);
    for (char& c : payload) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (payload.size() % 4 != 0) payload += '=';
    const auto bytes = base64_decode(payload);
    if (!bytes) return "";
    const json claims = json::parse(std::string(bytes->begin(), bytes->end()), nullptr, false);
    return claims.is_object() ? claims.value("aal", "") : "";
}

class SessionFactor : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        state.reset();  // the testhost is the only user of the folder's vault files
        host = std::make_unique<TestHostProcess>(tmp.path().string());
        ASSERT_TRUE(host->ready()) << host->ready_line();
        account = create_account("ana@example.com");
    }

    std::string current_totp(const std::string& factor) const { return standins->current_totp(factor); }
    void add_entry(const std::string& title) {
        const json added = host->call("add_entry", {{"entry", {{"title", title}, {"username", "ana"}, {"password", "p4ss-" + title},
                                                              {"url", ""}, {"notes", ""}, {"category", "General"}}}});
        ASSERT_TRUE(added.value("ok", false)) << added;
    }
    // The assurance of the token the device last sent to the entry table.
    std::string assurance_of_last_pass() const {
        const auto sent = standins->requests_to("GET", "/rest/v1/vault_entries");
        return sent.empty() ? "" : assurance_of(sent.back().header("authorization"));
    }
    std::string stored_refresh_token() const {
        return setting_in("vault-" + account + ".db", "cloud_refresh_token");
    }

    std::unique_ptr<TestHostProcess> host;
    std::string account;
};

TEST_F(SessionFactor, TheRightCodeRaisesTheDevicesSessionAndItsHeldEditsGoUp) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}})["ok"], true);
    add_entry("Banco");
    ASSERT_TRUE(host->call("trigger_sync").value("ok", false));
    const std::string factor = give_verified_factor("ana@example.com");
    ASSERT_FALSE(factor.empty());
    add_entry("Tarjeta");  // made while the device is below the account's assurance
    EXPECT_EQ(host->call("trigger_sync"), failed("Este dispositivo necesita tu segundo factor"));
    EXPECT_EQ(assurance_of_last_pass(), "aal1");
    const std::string first_step_refresh = stored_refresh_token();

    // A wrong code: the sign-in's text, and nothing raised, stored or sent.
    const std::string code = current_totp(factor);
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(host->call("cloud_mfa_raise_session", {{"code", wrong}}),
              failed("Código 2FA incorrecto. Comprueba que el reloj de tu autenticador esté sincronizado y vuelve a "
                     "intentarlo."));
    EXPECT_EQ(stored_refresh_token(), first_step_refresh);
    EXPECT_EQ(host->call("trigger_sync"), failed("Este dispositivo necesita tu segundo factor"));
    EXPECT_EQ(standins->table_rows("vault_entries").size(), 1u);

    // The right code: the pass that follows at once carries the raised session and the edit.
    standins->set_token_lifetime(std::chrono::seconds(2));
    const json raised = host->call("cloud_mfa_raise_session", {{"code", current_totp(factor)}});
    ASSERT_TRUE(raised.value("ok", false)) << raised;
    EXPECT_EQ(raised["value"]["uploaded"], 1) << raised;
    EXPECT_EQ(raised["value"]["errors"], 0) << raised;
    EXPECT_EQ(assurance_of_last_pass(), "aal2");
    EXPECT_EQ(standins->table_rows("vault_entries").size(), 2u);
    EXPECT_EQ(host->call("get_sync_status")["value"]["state"], "Ok");

    // Stored as a sign-in's: once the raised access token expires, the stored refresh token
    // renews a session of the same assurance.
    const std::string raised_refresh = stored_refresh_token();
    EXPECT_FALSE(raised_refresh.empty());
    EXPECT_NE(raised_refresh, first_step_refresh);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    standins->set_token_lifetime(std::chrono::seconds(3600));
    add_entry("Seguro");
    const json later = host->call("trigger_sync");
    ASSERT_TRUE(later.value("ok", false)) << later;
    EXPECT_EQ(later["value"]["uploaded"], 1);
    EXPECT_EQ(assurance_of_last_pass(), "aal2");
}

TEST_F(SessionFactor, OnlyAnOpenVaultWithAVerifiedFactorRaisesItsSession) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}})["ok"], true);
    EXPECT_EQ(host->call("cloud_mfa_raise_session", {{"code", "123456"}}),
              failed("Tu cuenta no tiene un segundo factor activo"));
    EXPECT_TRUE(standins->requests_to("POST", "/auth/v1/factors").empty());
    ASSERT_FALSE(give_verified_factor("ana@example.com").empty());
    host->call("vault_lock");
    EXPECT_EQ(host->call("cloud_mfa_raise_session", {{"code", "123456"}}), failed("El vault está bloqueado"));
}

}  // namespace
}  // namespace tolvarium::testing
