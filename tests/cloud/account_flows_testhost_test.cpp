// Registration, avatar, second factor and password reset through the testhost's dispatcher,
// against the stand-ins: codes from their mailbox, TOTP codes from their test route, pictures to
// their media route.

#include <gtest/gtest.h>
#include <httplib.h>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

constexpr const char* kRegistered = "Este email ya está registrado. Prueba a iniciar sesión.";

class AccountFlows : public AccountThroughTestHost {
protected:
    json rows_of(const std::string& table, const std::string& user_column, const std::string& id) const {
        json mine = json::array();
        for (const auto& row : standins->table_rows(table)) {
            if (row[user_column] == id) mine.push_back(row);
        }
        return mine;
    }
    std::string current_totp(const std::string& factor_id) const { return standins->current_totp(factor_id); }
    void sign_in_as_ana() {
        ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    }
    void add_remote_entry(const std::string& user_id) {
        auto added = standins->insert_row("vault_entries", {{"user_id", user_id}, {"title_enc", "t"}, {"username_enc", "u"},
                                                            {"password_enc", "p"}, {"url_enc", ""}, {"notes_enc", ""}});
        ASSERT_TRUE(added) << added.error();
    }
    std::int64_t local_entries(const std::string& path) const { return count_rows(path, "SELECT count(*) FROM entries"); }
};

TEST_F(AccountFlows, RegistrationWithTheMailedCodeAndNoSecondRegistrationOfTheSameAddress) {
    ASSERT_EQ(host->call("cloud_send_signup_otp", {{"email", " Berta@Example.com "}}), ok(nullptr));
    const std::string code = standins->latest_code("berta@example.com");
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(host->call("cloud_complete_registration", {{"email", "Berta@example.com"},
                                                         {"otp", " " + code + " "},
                                                         {"password", kMasterPassword},
                                                         {"displayName", "Berta"}}),
              ok(nullptr));

    const std::string berta = host->call("vault_get_setting", {{"key", "cloud_user_id"}})["value"];
    ASSERT_FALSE(berta.empty());
    const std::string berta_file = file("vault-" + berta + ".db");
    for (const char* key_name : {"salt", "verifier", "cloud_email", "cloud_enc_salt", "cloud_refresh_token", "cloud_user_id"}) {
        EXPECT_EQ(settings_named(berta_file, key_name), 1) << key_name;
    }
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    const json profile = rows_of("user_profiles", "id", berta);
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0]["display_name"], "Berta");
    const std::string salt = host->call("vault_get_setting", {{"key", "cloud_enc_salt"}})["value"];
    EXPECT_EQ(profile[0]["enc_salt"], salt);
    EXPECT_EQ(salt.size(), 24u);
    ASSERT_TRUE(host->call("add_entry", entry_named("Correo"))["ok"].get<bool>());
    add_remote_entry(berta);

    // The same address again: its code signs the existing account in, which must not be re-keyed.
    ASSERT_EQ(host->call("cloud_send_signup_otp", {{"email", "berta@example.com"}}), ok(nullptr));
    const std::size_t updates_before = standins->requests_to("PUT", "/auth/v1/user").size();
    EXPECT_EQ(host->call("cloud_complete_registration", {{"email", "berta@example.com"},
                                                         {"otp", standins->latest_code("berta@example.com")},
                                                         {"password", "otra clave distinta"},
                                                         {"displayName", "Impostora"}}),
              failed(kRegistered));
    EXPECT_EQ(standins->requests_to("PUT", "/auth/v1/user").size(), updates_before) << "the account was not updated";
    EXPECT_EQ(rows_of("user_profiles", "id", berta)[0]["enc_salt"], salt);
    EXPECT_EQ(rows_of("user_profiles", "id", berta)[0]["display_name"], "Berta");
    EXPECT_EQ(rows_of("vault_entries", "user_id", berta).size(), 1u);
    EXPECT_EQ(host->call("vault_get_setting", {{"key", "cloud_enc_salt"}}), ok(salt));

    ASSERT_EQ(host->call("cloud_logout"), ok(nullptr));
    EXPECT_EQ(host->call("cloud_login", {{"email", "berta@example.com"}, {"password", "otra clave distinta"}}),
              failed("Email o contraseña incorrectos."));
    EXPECT_EQ(host->call("cloud_login", {{"email", "berta@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    const json entries = host->call("get_entries");
    ASSERT_EQ(entries["value"].size(), 1u) << entries;
    EXPECT_EQ(entries["value"][0]["title"], "Correo");
}

TEST_F(AccountFlows, AvatarLimitsUploadAndRemoval) {
    ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", account_id}, {"enc_salt", kAccountSalt}}));
    sign_in_as_ana();
    EXPECT_EQ(host->call("vault_get_avatar"), ok(nullptr));

    const std::vector<std::uint8_t> largest(1048576, 0x5a);
    const json sent = host->call("cloud_upload_avatar",
                                 {{"imageBytes", largest}, {"fileName", "yo.jpg"}, {"mimeType", "image/jpeg"}});
    ASSERT_TRUE(sent["ok"].get<bool>()) << sent.dump().substr(0, 400);
    const std::string address = sent["value"];
    ASSERT_TRUE(address.starts_with(standins->media_url() + "/files/")) << address;
    httplib::Client media(standins->base_url());
    auto stored = media.Get(address.substr(standins->base_url().size()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->body.size(), largest.size());
    EXPECT_EQ(stored->get_header_value("Content-Type"), "image/jpeg");
    auto upload = standins->requests_to("POST", "/media");
    ASSERT_EQ(upload.size(), 1u);
    EXPECT_EQ(upload[0].header("apikey"), "") << "the media endpoint gets only the bearer token";
    EXPECT_TRUE(upload[0].header("authorization").starts_with("Bearer "));

    EXPECT_EQ(host->call("vault_get_avatar"), ok(address));
    EXPECT_EQ(rows_of("user_profiles", "id", account_id)[0]["avatar_url"], address);

    const std::vector<std::uint8_t> one_more(1048577, 0x5a);
    EXPECT_EQ(host->call("cloud_upload_avatar", {{"imageBytes", one_more}, {"fileName", "yo.jpg"}, {"mimeType", "image/jpeg"}}),
              failed("Avatar demasiado grande (1024 KB, máximo 1024 KB)"));
    EXPECT_EQ(host->call("cloud_upload_avatar", {{"imageBytes", {1, 2, 3}}, {"fileName", "yo.txt"}, {"mimeType", "text/plain"}}),
              failed("El tipo de archivo no es una imagen"));
    EXPECT_EQ(standins->requests_to("POST", "/media").size(), 1u) << "refused pictures are not sent";
    EXPECT_EQ(host->call("vault_get_avatar"), ok(address));

    EXPECT_EQ(host->call("cloud_remove_avatar"), ok(nullptr));
    EXPECT_EQ(host->call("vault_get_avatar"), ok(nullptr));
    EXPECT_EQ(rows_of("user_profiles", "id", account_id)[0]["avatar_url"], "");
}

TEST_F(AccountFlows, AProfileChangeThatReachesNoRowIsNotSuccess) {
    sign_in_as_ana();  // ana has no profile row
    const std::string kNoRow = "Tu perfil no existe en el servidor: el cambio no se guardó";
    EXPECT_EQ(host->call("cloud_set_display_name", {{"name", "Ana"}}), failed(kNoRow));
    EXPECT_EQ(host->call("vault_get_setting", {{"key", "display_name"}}), ok(nullptr));
    EXPECT_EQ(host->call("cloud_upload_avatar", {{"imageBytes", {1, 2, 3}}, {"fileName", "a.png"}, {"mimeType", "image/png"}}),
              failed(kNoRow));
    EXPECT_EQ(host->call("vault_get_avatar"), ok(nullptr));
    EXPECT_EQ(host->call("cloud_remove_avatar"), failed(kNoRow));
    EXPECT_EQ(host->call("cloud_fetch_profile"), ok({{"display_name", ""}, {"avatar_url", ""}}));
}

TEST_F(AccountFlows, SecondFactorEnrolSignInAndRemoval) {
    sign_in_as_ana();
    const json enrolled = host->call("cloud_mfa_enroll", {{"factorType", "totp"}});
    ASSERT_TRUE(enrolled["ok"].get<bool>()) << enrolled;
    const std::string factor = enrolled["value"]["id"];
    EXPECT_FALSE(enrolled["value"]["totp"]["secret"].get<std::string>().empty());
    const json challenge = host->call("cloud_mfa_challenge", {{"factorId", factor}});
    ASSERT_TRUE(challenge["ok"].get<bool>()) << challenge;
    EXPECT_EQ(host->call("cloud_mfa_verify_enroll",
                         {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}}),
              ok(nullptr));
    EXPECT_EQ(host->call("cloud_mfa_list_factors"),
              ok(json::array({{{"id", factor}, {"friendly_name", "Tolvarium 2FA"}, {"factor_type", "totp"}, {"status", "verified"}}})));

    ASSERT_EQ(host->call("cloud_logout"), ok(nullptr));
    EXPECT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(factor));
    const std::string at_sign_in = host->call("cloud_mfa_challenge", {{"factorId", factor}})["value"];
    const std::string code = current_totp(factor);
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(host->call("cloud_mfa_verify", {{"factorId", factor}, {"challengeId", at_sign_in}, {"code", wrong}}),
              failed("Código 2FA incorrecto. Comprueba que el reloj de tu autenticador esté sincronizado y vuelve a "
                     "intentarlo."));
    // Still waiting for the factor: nothing but the factor goes on (the backend would refuse the
    // first-step token too).
    EXPECT_EQ(host->call("cloud_mfa_unenroll", {{"factorId", factor}}), failed("Verifica primero el segundo factor"));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM access_log WHERE event_type = 'mfa_verified'"), 0);

    EXPECT_EQ(host->call("cloud_mfa_verify", {{"factorId", factor}, {"challengeId", at_sign_in}, {"code", current_totp(factor)}}),
              ok(nullptr));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM access_log WHERE event_type = 'mfa_verified'"), 1);
    EXPECT_EQ(host->call("cloud_mfa_unenroll", {{"factorId", factor}}), ok(nullptr));
    EXPECT_EQ(host->call("cloud_mfa_list_factors"), ok(json::array()));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM access_log WHERE event_type = 'mfa_unenrolled' AND detail = ''"), 1);
}

TEST_F(AccountFlows, PasswordResetWithTheMailedCode) {
    sign_in_as_ana();
    ASSERT_TRUE(host->call("add_entry", entry_named("Banco"))["ok"].get<bool>());
    add_remote_entry(account_id);
    add_remote_entry(account_id);
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));  // the unlock screen offers the reset

    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", " ANA@example.com"}}), ok(nullptr));
    const std::string code = standins->latest_code("ana@example.com");
    EXPECT_EQ(host->call("cloud_reset_password", {{"email", "Ana@Example.com "}, {"otp", " " + code}, {"newPassword", "nueva clave maestra"}}),
              ok(nullptr));
    EXPECT_EQ(rows_of("vault_entries", "user_id", account_id), json::array());
    EXPECT_EQ(local_entries(account_file()), 0);
    // Telemetry settles a new install id after the wipe; nothing else is left.
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM settings WHERE key <> 'telemetry_install_id'"), 0);
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok(nullptr));

    EXPECT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}),
              failed("Email o contraseña incorrectos."));
    EXPECT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", "nueva clave maestra"}}), ok(nullptr));
    EXPECT_EQ(host->call("get_entries")["value"], json::array());
    ASSERT_TRUE(host->call("add_entry", entry_named("Nueva"))["ok"].get<bool>());
    // The new key is the account's: the pass after the reset uploads under it.
    EXPECT_EQ(host->call("trigger_sync")["value"]["uploaded"], 1) << host->call("get_sync_status").dump();
    EXPECT_EQ(rows_of("vault_entries", "user_id", account_id).size(), 1u);
}

// The reset's request is the service's own: an address without an account gets the same answer,
// and neither a code nor an account.
TEST_F(AccountFlows, ForgettingThePasswordOfAnUnknownAddressMailsNothingAndMakesNoAccount) {
    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "nadie@example.com"}}), ok(nullptr));
    EXPECT_EQ(standins->mailbox("nadie@example.com"), json::array());
    EXPECT_TRUE(standins->requests_to("POST", "/auth/v1/otp").empty()) << "a reset asks for no sign-in code";
    EXPECT_EQ(host->call("cloud_send_signup_otp", {{"email", "nadie@example.com"}}), ok(nullptr));
    const json mail = standins->mailbox("nadie@example.com");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0]["kind"], "signup") << "the address is still free to register";
}

// The service mails one reset code a minute: asking again sooner says so and mails nothing.
TEST_F(AccountFlows, AResetCodeAskedForAgainWithinTheMinuteIsRefused) {
    sign_in_as_ana();
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "ana@example.com"}}), ok(nullptr));
    const std::string code = standins->latest_code("ana@example.com");
    EXPECT_EQ(host->call("cloud_forgot_password", {{"email", "ana@example.com"}}),
              failed("Demasiados intentos. Espera unos minutos."));
    EXPECT_EQ(standins->mailbox("ana@example.com").size(), 1u);
    EXPECT_EQ(host->call("cloud_reset_password", {{"email", "ana@example.com"}, {"otp", code}, {"newPassword", "nueva clave maestra"}}),
              ok(nullptr))
        << "the code that went still resets";
}

TEST_F(AccountFlows, AResetWhoseRemoteDiscardFailsKeepsTheLocalFile) {
    sign_in_as_ana();
    ASSERT_TRUE(host->call("add_entry", entry_named("Banco"))["ok"].get<bool>());
    add_remote_entry(account_id);
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    standins::FaultSpec refuse_delete;
    refuse_delete.method = "DELETE";
    refuse_delete.path = "/rest/v1/vault_entries";
    refuse_delete.status = 503;
    refuse_delete.body = "";
    standins->add_fault(refuse_delete);

    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "ana@example.com"}}), ok(nullptr));
    EXPECT_EQ(host->call("cloud_reset_password", {{"email", "ana@example.com"},
                                                  {"otp", standins->latest_code("ana@example.com")},
                                                  {"newPassword", "nueva clave maestra"}}),
              failed("Error del servidor (503) en borrado de las entradas sincronizadas. Inténtalo de nuevo."));
    EXPECT_EQ(local_entries(account_file()), 1);
    EXPECT_EQ(settings_named(account_file(), "cloud_refresh_token"), 1);
    EXPECT_EQ(rows_of("vault_entries", "user_id", account_id).size(), 1u);
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok("ana@example.com"));
}

TEST_F(AccountFlows, ResettingAnotherAccountLeavesTheOpenFileAlone) {
    const std::string carla = create_account("carla@example.com");
    sign_in_as_ana();
    ASSERT_TRUE(host->call("add_entry", entry_named("Banco"))["ok"].get<bool>());
    ASSERT_EQ(host->call("cloud_forgot_password", {{"email", "carla@example.com"}}), ok(nullptr));
    EXPECT_EQ(host->call("cloud_reset_password", {{"email", "carla@example.com"},
                                                  {"otp", standins->latest_code("carla@example.com")},
                                                  {"newPassword", "nueva clave maestra"}}),
              ok(nullptr));
    EXPECT_EQ(local_entries(account_file()), 1);
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok("ana@example.com"));
    ASSERT_EQ(host->call("cloud_logout"), ok(nullptr));
    EXPECT_EQ(host->call("cloud_login", {{"email", "carla@example.com"}, {"password", "nueva clave maestra"}}), ok(nullptr));
}

}  // namespace
}  // namespace tolvarium::testing
