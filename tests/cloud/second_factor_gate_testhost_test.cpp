// An account with a verified second factor through the testhost's real dispatcher, against the
// stand-ins: on every way in (password sign-in, restore at unlock, the browser sign-in's vault
// unlock) nothing of the account is readable or synchronised before the factor is verified,
// and everything is afterwards.

#include <gtest/gtest.h>
#include <httplib.h>

#include <functional>
#include <future>

#include "cloud/auth/account_secret.hpp"
#include "cloud_fixture.hpp"
#include "helpers/testhost_process.hpp"
#include "oauth_browser.hpp"
#include "standins/standins.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}, {"status", 200}}; }

class SecondFactorGate : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        state.reset();  // the testhost is the only user of the folder's vault files
        host = std::make_unique<TestHostProcess>(tmp.path().string());
        ASSERT_TRUE(host->ready()) << host->ready_line();
        account = create_account("ana@example.com");
    }

    std::string current_totp(const std::string& factor) const {
        httplib::Client client(standins->base_url());
        auto reply = client.Get("/__test/totp?factor_id=" + factor);
        return reply ? json::parse(reply->body).value("code", "") : "";
    }
    void verify(const std::string& command, const std::string& factor) {
        const json challenge = host->call("cloud_mfa_challenge", {{"factorId", factor}});
        ASSERT_TRUE(challenge.value("ok", false)) << challenge;
        ASSERT_EQ(host->call(command, {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}}),
                  ok(nullptr));
    }
    // Whether the entry list of the device shows the entry.
    bool readable(const std::string& title) const {
        const json listed = host->call("get_entries");
        if (!listed.value("ok", false)) return false;
        for (const auto& entry : listed["value"]) {
            if (entry.value("title", "") == title) return true;
        }
        return false;
    }
    std::size_t entry_requests() const { return standins->requests_to("GET", "/rest/v1/vault_entries").size(); }
    // The rows a first-step (password grant) session of the account reads through the table API.
    std::size_t rows_for_a_first_step_session() const {
        httplib::Client client(standins->base_url());
        const httplib::Headers key{{"apikey", standins->anon_key()}};
        auto grant = client.Post("/auth/v1/token?grant_type=password", key,
                                 json{{"email", "ana@example.com"},
                                      {"password", derive_cloud_auth_secret(kMasterPassword, "ana@example.com")}}
                                     .dump(),
                                 "application/json");
        if (!grant || grant->status != 200) return 99;
        httplib::Headers bearer = key;
        bearer.emplace("Authorization", "Bearer " + json::parse(grant->body)["access_token"].get<std::string>());
        auto rows = client.Get("/rest/v1/vault_entries?select=id", bearer);
        return rows && rows->status == 200 ? json::parse(rows->body).size() : 99;
    }

    std::unique_ptr<TestHostProcess> host;
    std::string account;
};

TEST_F(SecondFactorGate, NoWayInReadsTheAccountBeforeItsFactorIsVerified) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    const json added = host->call("add_entry", {{"entry", {{"title", "Banco"}, {"username", "ana"}, {"password", "p4ss-Banco"},
                                                           {"url", ""}, {"notes", ""}, {"category", "General"}}}});
    ASSERT_TRUE(added.value("ok", false)) << added;
    ASSERT_TRUE(host->call("trigger_sync").value("ok", false));
    const json enrolled = host->call("cloud_mfa_enroll", {{"factorType", "totp"}});
    ASSERT_TRUE(enrolled.value("ok", false)) << enrolled;
    const std::string factor = enrolled["value"]["id"];
    verify("cloud_mfa_verify_enroll", factor);
    ASSERT_EQ(standins->table_rows("vault_entries").size(), 1u);

    struct WayIn {
        std::string name;
        std::function<json()> sign_in;
        bool first_step_token;  // the way in starts from a first-step session (not a stored one)
    };
    const std::vector<WayIn> ways = {
        {"password sign-in",
         [&] {
             host->call("cloud_logout");
             return host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}});
         },
         true},
        {"restore at unlock",
         [&] {
             host->call("vault_lock");
             return host->call("vault_restore_session", {{"password", kMasterPassword}});
         },
         false},
        {"browser sign-in",
         [&] {
             host->call("cloud_logout");
             const std::string authorize = host->call("cloud_oauth_start", {{"provider", "google"}}).value("value", "");
             auto awaited = std::async(std::launch::async, [&] { return host->call("cloud_oauth_await"); });
             consent_as(authorize, "ana@example.com");
             awaited.get();
             return host->call("cloud_oauth_unlock", {{"vaultPassword", kMasterPassword}, {"displayName", ""}, {"confirmedEmail", "ana@example.com"}});
         },
         true},
    };
    for (const WayIn& way : ways) {
        SCOPED_TRACE(way.name);
        const std::size_t requests_before = entry_requests();
        EXPECT_EQ(way.sign_in(), ok(factor));
        EXPECT_FALSE(readable("Banco"));
        host->call("trigger_sync");
        EXPECT_FALSE(readable("Banco"));
        EXPECT_EQ(host->call("vault_is_locked"), ok(true));
        EXPECT_EQ(entry_requests(), requests_before) << "no row is asked for before the factor";
        if (way.first_step_token) {
            EXPECT_EQ(rows_for_a_first_step_session(), 0u);
        }

        verify("cloud_mfa_verify", factor);
        EXPECT_EQ(host->call("vault_is_locked"), ok(false));
        EXPECT_TRUE(host->call("trigger_sync").value("ok", false));
        EXPECT_TRUE(readable("Banco"));
        EXPECT_GT(entry_requests(), requests_before);
    }
    EXPECT_EQ(standins->table_rows("vault_entries").size(), 1u);
}

}  // namespace
}  // namespace tolvarium::testing
