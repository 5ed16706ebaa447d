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

    std::string current_totp(const std::string& factor) const { return standins->current_totp(factor); }
    void verify(const std::string& command, const std::string& factor) {
        const json challenge = host->call("cloud_mfa_challenge", {{"factorId", factor}});
        ASSERT_TRUE(challenge.value("ok", false)) << challenge;
        ASSERT_EQ(host->call(command, {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}}),
                  ok(nullptr));
    }
    // A login titled `title` added on `device`.
    static void add_entry_on(TestHostProcess& device, const std::string& title) {
        const json added = device.call("add_entry", {{"entry", {{"title", title}, {"username", "ana"}, {"password", "p4ss-" + title},
                                                              {"url", ""}, {"notes", ""}, {"category", "General"}}}});
        EXPECT_TRUE(added.value("ok", false)) << added;
    }
    // Enrols a TOTP factor through the program and verifies it; answers its id.
    std::string enrol_verified_factor() {
        const json enrolled = host->call("cloud_mfa_enroll", {{"factorType", "totp"}});
        EXPECT_TRUE(enrolled.value("ok", false)) << enrolled;
        const std::string factor = enrolled["value"].value("id", "");
        verify("cloud_mfa_verify_enroll", factor);
        return factor;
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
    add_entry_on(*host, "Banco");
    ASSERT_TRUE(host->call("trigger_sync").value("ok", false));
    const std::string factor = enrol_verified_factor();
    ASSERT_FALSE(factor.empty());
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

// Someone who has the master password but not the factor: the sign-in stops at the factor step,
// and from there no command adds or removes a factor, changes the password or the address, or
// reads or writes anything of the account; only the account's own factor goes on, and a lock
// ends the wait.
TEST_F(SecondFactorGate, TheMasterPasswordAloneGetsNoFurtherThanTheFactorStep) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    const std::string factor = enrol_verified_factor();
    ASSERT_FALSE(factor.empty());
    host->call("cloud_logout");
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(factor));

    struct Attempt {
        std::string command;
        json args;
        std::string refusal;  // empty: any refusal
    };
    const std::string waits = "Verifica primero el segundo factor";
    const std::vector<Attempt> attempts = {
        {"cloud_mfa_enroll", {{"factorType", "totp"}}, waits},
        {"cloud_mfa_enroll", {{"factorType", "phone"}, {"phone", "+34600000000"}}, waits},
        {"cloud_mfa_unenroll", {{"factorId", factor}}, waits},
        {"cloud_change_email", {{"newEmail", "ladron@example.com"}, {"currentPassword", kMasterPassword}}, ""},
        {"vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", "otra-clave-larga-9"}}, ""},
        {"cloud_set_display_name", {{"name", "Ladrón"}}, ""},
        {"team_create_category", {{"name", "Botín"}}, ""},
        {"team_list_categories", json::object(), ""},
        {"cloud_fetch_profile", json::object(), ""},
    };
    for (const Attempt& attempt : attempts) {
        const json answer = host->call(attempt.command, attempt.args);
        EXPECT_FALSE(answer.value("ok", true)) << attempt.command << ": " << answer;
        if (!attempt.refusal.empty()) {
            EXPECT_EQ(answer.value("error", ""), attempt.refusal) << attempt.command;
        }
    }
    // A factor that is not the account's verified one does not complete the sign-in.
    const json other = host->call("cloud_mfa_verify", {{"factorId", "00000000-0000-4000-8000-000000000000"},
                                                       {"challengeId", "x"}, {"code", "123456"}});
    EXPECT_EQ(other.value("error", ""), waits) << other;
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));

    EXPECT_EQ(standins->table_rows("team_categories").size(), 0u);
    EXPECT_TRUE(standins->mailbox("ladron@example.com").empty());
    EXPECT_EQ(rows_for_a_first_step_session(), 0u);  // the password still signs in: it was not changed

    // A lock drops the wait: the right code afterwards opens nothing.
    host->call("vault_lock");
    const json challenge = host->call("cloud_mfa_challenge", {{"factorId", factor}});
    if (challenge.value("ok", false)) {
        const json late = host->call("cloud_mfa_verify", {{"factorId", factor}, {"challengeId", challenge["value"]},
                                                          {"code", current_totp(factor)}});
        EXPECT_FALSE(late.value("ok", true)) << late;
    }
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_FALSE(readable("Banco"));
}

// The factor turned on on another device after this one signed in: this device's session is
// below what the account now needs, and it says so in words rather than as a bare HTTP status.
TEST_F(SecondFactorGate, ADeviceBelowTheAccountsNewAssuranceAsksForTheFactor) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    ASSERT_FALSE(give_verified_factor("ana@example.com").empty());
    add_entry_on(*host, "Banco");
    const std::string answered = host->call("trigger_sync").dump() + host->call("get_sync_status").dump();
    EXPECT_NE(answered.find("Este dispositivo necesita tu segundo factor"), std::string::npos) << answered;
    EXPECT_EQ(answered.find("HTTP 403"), std::string::npos) << answered;
}

// A browser sign-in of an account whose salt lives only in its profile row, which a first-step
// session cannot read once a factor is verified: the sign-in stops with a message instead of
// offering a new vault, so no second salt and password are ever written over the account's.
TEST_F(SecondFactorGate, ABrowserSignInNeverTakesAHiddenSaltForNoVault) {
    const std::string id = create_account("berta@example.com", kMasterPassword, "");
    ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", id}, {"enc_salt", kAccountSalt}, {"display_name", "Berta"}}));
    ASSERT_FALSE(give_verified_factor("berta@example.com").empty());
    const std::size_t updates = standins->requests_to("PUT", "/auth/v1/user").size();

    const std::string authorize = host->call("cloud_oauth_start", {{"provider", "google"}}).value("value", "");
    auto awaited = std::async(std::launch::async, [&] { return host->call("cloud_oauth_await"); });
    consent_as(authorize, "berta@example.com");
    const json answer = awaited.get();
    EXPECT_FALSE(answer.value("ok", true) && !answer["value"].value("has_vault", true)) << "no new vault is offered: " << answer;
    // Whatever is typed next creates nothing.
    host->call("cloud_oauth_unlock", {{"vaultPassword", "otra clave nueva"}, {"displayName", ""}, {"confirmedEmail", "berta@example.com"}});
    EXPECT_EQ(standins->requests_to("PUT", "/auth/v1/user").size(), updates);
    for (const auto& row : standins->table_rows("user_profiles")) {
        if (row.value("id", "") == id) EXPECT_EQ(row.value("enc_salt", ""), kAccountSalt);
    }
}

// A reset of an account with a verified factor asks for the factor after the mailed code and
// changes nothing without it; with it, every step runs with the session that passed it, and the
// new master password then signs in, passes the factor and syncs.
TEST_F(SecondFactorGate, AResetOfAnAccountWithAFactorAsksForItBeforeItChangesAnything) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    add_entry_on(*host, "Banco");
    ASSERT_TRUE(host->call("trigger_sync").value("ok", false));
    const std::string factor = enrol_verified_factor();
    ASSERT_FALSE(factor.empty());
    const json codes = host->call("recovery_generate", {{"masterPassword", kMasterPassword}});
    ASSERT_TRUE(codes.value("ok", false)) << codes;
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    host->call("vault_lock");

    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "ana@example.com"}}), ok(nullptr));
    const std::string mailed = standins->latest_code("ana@example.com");
    const std::string fresh = "clave-nueva-tras-olvido-1";
    const json reset_args = {{"email", "ana@example.com"}, {"otp", mailed}, {"newPassword", fresh}};
    const json no_factor = host->call("cloud_reset_password", reset_args);
    EXPECT_EQ(no_factor, json({{"ok", false}, {"error", "Introduce el código de tu aplicación de autenticación"}, {"status", 200}}))
        << no_factor;
    json wrong_factor = reset_args;
    wrong_factor["factorCode"] = "000000";
    EXPECT_FALSE(host->call("cloud_reset_password", wrong_factor).value("ok", true));
    // Nothing changed: the old password still signs in, the entry is still synchronised.
    EXPECT_EQ(rows_for_a_first_step_session(), 0u);
    EXPECT_EQ(standins->table_rows("vault_entries").size(), 1u);

    json with_factor = reset_args;
    with_factor["factorCode"] = current_totp(factor);
    ASSERT_EQ(host->call("cloud_reset_password", with_factor), ok(nullptr));
    EXPECT_EQ(standins->table_rows("vault_entries").size(), 0u) << "the entries under the forgotten key are gone";
    EXPECT_EQ(rows_for_a_first_step_session(), 99u) << "the old password no longer signs in";
    const json old_code = host->call("recovery_unlock_remote", {{"email", "ana@example.com"}, {"code", codes["value"][0]}});
    EXPECT_NE(old_code.value("error", "").find("antes del último cambio de contraseña maestra"), std::string::npos)
        << "a code of the forgotten password says why it no longer works: " << old_code;

    // A fresh device: the new password, the factor, a sync that works.
    TempDir other_home;
    TestHostProcess other(other_home.path().string());
    ASSERT_TRUE(other.ready());
    ASSERT_EQ(other.call("cloud_login", {{"email", "ana@example.com"}, {"password", fresh}}), ok(factor));
    const json challenge = other.call("cloud_mfa_challenge", {{"factorId", factor}});
    ASSERT_TRUE(challenge.value("ok", false)) << challenge;
    ASSERT_EQ(other.call("cloud_mfa_verify", {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}}),
              ok(nullptr));
    add_entry_on(other, "Nueva");
    const json synced = other.call("trigger_sync");
    EXPECT_TRUE(synced.value("ok", false)) << synced;
    EXPECT_EQ(standins->table_rows("vault_entries").size(), 1u) << "the new key syncs";
}

}  // namespace
}  // namespace tolvarium::testing
