// Registration, reset, e-mail change, second factor and avatar in-process against the
// stand-ins: what each sends, and the refusals that must leave everything as it was.

#include <gtest/gtest.h>
#include <httplib.h>

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/email_change.hpp"
#include "cloud/auth/mfa_factors.hpp"
#include "cloud/auth/password_reset.hpp"
#include "cloud/auth/registration.hpp"
#include "cloud/auth/second_factor.hpp"
#include "cloud/profile/avatar.hpp"
#include "cloud/profile/profile.hpp"
#include "cloud/profile/upload_response.hpp"
#include "cloud_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

standins::FaultSpec answer(const std::string& method, const std::string& path, int status, std::string body,
                           std::string content_type = "application/json") {
    standins::FaultSpec fault;
    fault.method = method;
    fault.path = path;
    fault.status = status;
    fault.body = std::move(body);
    fault.content_type = std::move(content_type);
    return fault;
}

json plain(const nlohmann::ordered_json& value) { return json::parse(value.dump()); }

class AccountChangesTest : public CloudTest {
protected:
    std::string setting(const std::string& key_name) {
        auto vault = state->lock();
        return vault->get_setting(key_name).value_or("");
    }
    std::vector<json> bodies_of(const std::string& method, const std::string& path) const {
        std::vector<json> bodies;
        for (const auto& request : standins->requests_to(method, path)) {
            bodies.push_back(json::parse(request.body, nullptr, false));
        }
        return bodies;
    }
};

// A code that did not go (the service down, or the address mailed too lately) is a failure; any
// other refusal counts as sent, so that the answer tells nobody whether the address has an account.
TEST_F(AccountChangesTest, TheCodeMailingCommandsFailWhenNothingWasMailed) {
    constexpr const char* kTooMany = "Demasiados intentos. Espera unos minutos.";
    struct Case {
        int status;
        const char* signup_failure;  // "" when it counts as sent
        const char* recovery_failure;
    };
    const Case cases[] = {
        {429, kTooMany, kTooMany},
        {422, "", ""},
        {400, "", ""},
        {503, "Error en envío del código de verificación: caído", "Error en envío de email de recuperación: caído"},
    };
    for (const Case& c : cases) {
        standins->clear_faults();
        standins->add_fault(answer("POST", "/auth/v1/otp", c.status, R"({"msg":"caído"})"));
        standins->add_fault(answer("POST", "/auth/v1/recover", c.status, R"({"msg":"caído"})"));
        auto signup = send_signup_code("nadie@example.com");
        auto recovery = send_recovery_code("nadie@example.com");
        EXPECT_EQ(signup ? "" : signup.error(), c.signup_failure) << c.status;
        EXPECT_EQ(recovery ? "" : recovery.error(), c.recovery_failure) << c.status;
    }
    const auto recoveries = bodies_of("POST", "/auth/v1/recover");
    ASSERT_EQ(recoveries.size(), std::size(cases)) << "a reset asks for its code through the reset's own request";
    EXPECT_EQ(recoveries.back(), (json{{"email", "nadie@example.com"}}));
    EXPECT_TRUE(bodies_of("POST", "/auth/v1/otp").size() == std::size(cases)) << "a reset never asks for a sign-in code";
}

TEST_F(AccountChangesTest, RegistrationRefusesAnAccountWhoseSaltIsOnlyInItsProfileRow) {
    const std::string id = create_account("dora@example.com", kMasterPassword, "");
    ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", id}, {"enc_salt", kAccountSalt}}));
    ASSERT_TRUE(send_signup_code(" Dora@Example.com"));
    EXPECT_EQ(bodies_of("POST", "/auth/v1/otp").back(), (json{{"email", "dora@example.com"}, {"create_user", true}}));
    const std::string code = standins->latest_code("dora@example.com");

    auto registered = complete_registration(*state, "dora@example.com", "\t" + code + " ", "otra", "Dora");
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), "Este email ya está registrado. Prueba a iniciar sesión.");
    EXPECT_EQ(bodies_of("POST", "/auth/v1/verify").back()["token"], code);
    EXPECT_TRUE(standins->requests_to("PUT", "/auth/v1/user").empty());
    EXPECT_TRUE(standins->requests_to("POST", "/rest/v1/user_profiles").empty());
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), "") << "no account file was opened";
}

TEST_F(AccountChangesTest, RegistrationSendsTheAccountsPasswordAndMetadata) {
    ASSERT_TRUE(send_signup_code("eva@example.com"));
    ASSERT_TRUE(complete_registration(*state, "Eva@Example.com", standins->latest_code("eva@example.com"),
                                      kMasterPassword, ""));
    const auto update = bodies_of("PUT", "/auth/v1/user");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0]["password"], derive_cloud_auth_secret(kMasterPassword, "eva@example.com"));
    EXPECT_EQ(update[0]["data"]["display_name"], "");
    EXPECT_EQ(update[0]["data"]["app"], "tolvarium");
    EXPECT_EQ(update[0]["data"]["enc_salt"], setting("cloud_enc_salt"));
    const auto profile = bodies_of("POST", "/rest/v1/user_profiles");
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0]["display_name"], "");
    EXPECT_EQ(profile[0]["id"], setting("cloud_user_id"));
}

TEST_F(AccountChangesTest, TheOneCallSignUpWithAndWithoutASessionInItsReply) {
    ASSERT_TRUE(register_directly(*state, " Flor@Example.com", kMasterPassword, "Flor"));
    const std::string id = setting("cloud_user_id");
    EXPECT_EQ(setting("cloud_email"), "flor@example.com");
    EXPECT_EQ(bodies_of("POST", "/rest/v1/user_profiles").at(0)["id"], id);
    EXPECT_TRUE(standins->requests_to("POST", "/auth/v1/token").empty()) << "the reply's session is used";

    // An address the backend wants confirmed first: the grant is refused and nothing local changes.
    ASSERT_EQ(standins->configure({{"confirm_signup", true}}), "");
    auto unconfirmed = register_directly(*state, "gema@example.com", kMasterPassword, "Gema");
    ASSERT_FALSE(unconfirmed);
    EXPECT_TRUE(unconfirmed.error().starts_with("Esta cuenta existe pero el email no está verificado.")) << unconfirmed.error();
    EXPECT_EQ(setting("cloud_user_id"), id);
}

class EmailChangeTest : public AccountChangesTest {
protected:
    void SetUp() override {
        AccountChangesTest::SetUp();
        create_account("ana@example.com");
        sign_in("ana@example.com");
        standins->clear_requests();
    }
};

TEST_F(EmailChangeTest, RefusalsSendNothing) {
    struct Case {
        const char* address;
        const char* password;
        const char* text;
    };
    for (const Case& c : {Case{"", kMasterPassword, "Email inválido"},
                          Case{"sin-arroba.example.com", kMasterPassword, "Email inválido"},
                          Case{"  ANA@Example.com ", kMasterPassword, "El nuevo email es igual al actual"},
                          Case{"nueva@example.com", "no es la clave", "Contraseña actual incorrecta"}}) {
        auto changed = request_email_change(*state, c.address, c.password);
        ASSERT_FALSE(changed) << c.address;
        EXPECT_EQ(changed.error(), c.text) << c.address;
    }
    EXPECT_TRUE(standins->requests_to("PUT", "/auth/v1/user").empty());
}

TEST_F(EmailChangeTest, AFileWithoutAVerifierProvesNoPassword) {
    {
        auto vault = state->lock();
        ASSERT_TRUE(vault->delete_setting("verifier"));
    }
    auto changed = request_email_change(*state, "nueva@example.com", "cualquier cosa");
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "Contraseña actual incorrecta");
    EXPECT_TRUE(standins->requests_to("PUT", "/auth/v1/user").empty());
}

TEST_F(EmailChangeTest, TheChangeIsRequestedAndNothingLocalMoves) {
    ASSERT_TRUE(request_email_change(*state, " Nueva@Example.com", kMasterPassword));
    const auto update = bodies_of("PUT", "/auth/v1/user");
    ASSERT_EQ(update.size(), 1u);
    // The address alone: the account keeps signing in with its address and password until the
    // new address is confirmed.
    EXPECT_EQ(update[0], (json{{"email", "nueva@example.com"}}));
    EXPECT_EQ(setting("cloud_email"), "ana@example.com");
    auto vault = state->lock();
    auto log = vault->list_access_log(1);
    ASSERT_TRUE(log && log->size() == 1u);
    EXPECT_EQ((*log)[0].event_type, "email_change_requested");
    EXPECT_EQ((*log)[0].detail, "nueva@example.com");
}

TEST_F(EmailChangeTest, ConfirmationRefusalsChangeNothing) {
    struct Case {
        const char* code;
        const char* password;
        const char* text;
    };
    // Without a requested change the backend is asked, and finds none.
    for (const Case& c : {Case{"  ", kMasterPassword, "Escribe el código que recibiste en el nuevo email"},
                          Case{"123456", "no es la clave", "Contraseña actual incorrecta"},
                          Case{"123456", kMasterPassword, kNoEmailChangePending}}) {
        auto confirmed = confirm_email_change(*state, c.code, c.password);
        ASSERT_FALSE(confirmed) << c.code;
        EXPECT_EQ(confirmed.error(), c.text) << c.code;
    }
    EXPECT_TRUE(standins->requests_to("PUT", "/auth/v1/user").empty());
    EXPECT_TRUE(standins->requests_to("POST", "/auth/v1/verify").empty());
    EXPECT_EQ(setting("cloud_email"), "ana@example.com");
}

class SecondFactorTest : public AccountChangesTest {
protected:
    void SetUp() override {
        AccountChangesTest::SetUp();
        create_account("ana@example.com");
        sign_in("ana@example.com");
    }
};

TEST_F(SecondFactorTest, TheEnrolBodyNamesTheFactor) {
    struct Case {
        const char* type;
        std::optional<std::string> phone;
        json body;
    };
    const Case cases[] = {
        {"phone", "+34600111222",
         {{"factor_type", "phone"}, {"friendly_name", "Tolvarium Phone 2FA"}, {"issuer", "Tolvarium"}, {"phone", "+34600111222"}}},
        {"totp", std::nullopt, {{"factor_type", "totp"}, {"friendly_name", "Tolvarium 2FA"}, {"issuer", "Tolvarium"}}},
        {"Phone", "", {{"factor_type", "Phone"}, {"friendly_name", "Tolvarium 2FA"}, {"issuer", "Tolvarium"}, {"phone", ""}}},
    };
    for (const Case& c : cases) {
        standins->clear_requests();
        (void)enroll_mfa_factor(*state, c.type, c.phone);
        EXPECT_EQ(bodies_of("POST", "/auth/v1/factors"), std::vector<json>{c.body}) << c.type;
    }
}

TEST_F(SecondFactorTest, AFactorIdStaysOneSegmentOfTheFactorPath) {
    for (const auto& [id, path] : {std::pair{"../user", "/auth/v1/factors/%2E%2E%2Fuser"}, std::pair{"..", "/auth/v1/factors/%2E%2E"}}) {
        standins->clear_requests();
        auto removed = unenroll_mfa_factor(*state, id);
        ASSERT_FALSE(removed) << id;
        EXPECT_EQ(removed.error(), "Error en desactivar 2FA: Factor not found") << id;
        EXPECT_EQ(standins->requests_to("DELETE", path).size(), 1u) << id;
    }
    auto challenge = create_mfa_challenge(*state, "../user");
    ASSERT_FALSE(challenge);
    EXPECT_EQ(challenge.error(), "Error en crear challenge MFA: Factor not found");
}

TEST_F(SecondFactorTest, ListedFactorsTakeTheirDefaults) {
    standins->add_fault(answer("GET", "/auth/v1/user", 200,
                               R"({"factors":[{"id":"f1"},{"id":"f2","friendly_name":"","factor_type":5,"status":"verified"},7]})"));
    auto factors = list_account_factors(*state);
    ASSERT_TRUE(factors) << factors.error();
    ASSERT_EQ(factors->size(), 3u);
    EXPECT_EQ(plain(to_json((*factors)[0])), (json{{"id", "f1"}, {"friendly_name", "Autenticador"}, {"factor_type", "totp"}, {"status", ""}}));
    EXPECT_EQ(plain(to_json((*factors)[1])), (json{{"id", "f2"}, {"friendly_name", ""}, {"factor_type", "totp"}, {"status", "verified"}}));
    EXPECT_EQ(plain(to_json((*factors)[2])), (json{{"id", ""}, {"friendly_name", "Autenticador"}, {"factor_type", "totp"}, {"status", ""}}));

    // Whether a factor guards the account cannot be told from these: each is an error.
    standins->clear_faults();
    standins->add_fault(answer("GET", "/auth/v1/user", 401, R"({"msg":"no"})"));
    EXPECT_EQ(list_account_factors(*state).error(), "Error en lista de factores 2FA: no");
    standins->clear_faults();
    standins->add_fault(answer("GET", "/auth/v1/user", 200, R"({"factors":{"id":"f1"}})"));
    EXPECT_EQ(list_account_factors(*state).error(), "Error del servidor: Lista de factores 2FA ilegible");
    standins->clear_faults();
    standins->add_fault(answer("GET", "/auth/v1/user", 200, "<html>"));
    EXPECT_FALSE(list_account_factors(*state));
    standins->clear_faults();
    standins->add_fault(answer("GET", "/auth/v1/user", 200, R"({"id":"x"})"));
    EXPECT_EQ(list_account_factors(*state), std::vector<MfaFactor>{}) << "an account without factors lists none";
}

class AvatarTest : public AccountChangesTest {
protected:
    void SetUp() override {
        AccountChangesTest::SetUp();
        const std::string id = create_account("ana@example.com");
        ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", id}, {"enc_salt", kAccountSalt}}));
        sign_in("ana@example.com");
        media = std::make_unique<ScopedEnv>("TOLVARIUM_MEDIA_URL", standins->media_url());
    }
    std::unique_ptr<ScopedEnv> media;
};

TEST_F(AvatarTest, TheEndpointsRefusalsAndTheTypesSyntax) {
    struct Case {
        const char* mime;
        std::optional<standins::FaultSpec> reply;
        std::string text;  // a prefix of the answer
    };
    const Case cases[] = {
        {"Image/png", std::nullopt, "El tipo de archivo no es una imagen"},
        {"image/png\r\nX-Inyectada: 1", std::nullopt, "Error del servidor: MIME inválido: "},
        {"image/", std::nullopt, "Error del servidor: MIME inválido: "},
        {"image/png", answer("POST", "/media", 200, R"({"success":false,"error":"cuota"})"),
         "Error del servidor: Subida de avatar falló: cuota"},
        {"image/png", answer("POST", "/media", 413, R"({"success":false})"),
         "Error del servidor: Subida de avatar falló: HTTP 413 Payload Too Large"},
        {"image/png", answer("POST", "/media", 500, "<html>caído</html>", "text/html"),
         "Error del servidor: Respuesta inesperada del servidor de media: "},
        {"image/png", answer("POST", "/media", 200, R"({"success":true})"), "Error del servidor: La respuesta no incluye URL"},
        {"image/png", answer("POST", "/media", 200, R"({"success":"sí","url":"x"})"),
         "Error del servidor: Respuesta inesperada del servidor de media: "},
    };
    for (const Case& c : cases) {
        standins->clear_faults();
        if (c.reply) standins->add_fault(*c.reply);
        auto sent = upload_avatar(*state, {1, 2, 3}, "a.png", c.mime);
        ASSERT_FALSE(sent) << c.mime << " " << c.text;
        EXPECT_TRUE(sent.error().starts_with(c.text)) << sent.error();
    }
    EXPECT_EQ(standins->requests_to("POST", "/media").size(), 5u) << "refused types are never sent";
    EXPECT_EQ(setting("avatar_url"), "");
}

TEST_F(AvatarTest, AFileNameCannotAddHeadersToItsPart) {
    auto sent = upload_avatar(*state, {1, 2, 3}, "a\"\r\nContent-Type: text/html\r\n\r\nx.png", "image/png");
    ASSERT_TRUE(sent) << sent.error();
    httplib::Client media_files(standins->base_url());
    auto stored = media_files.Get(sent->substr(standins->base_url().size()));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(stored->body, std::string("\x01\x02\x03"));
    EXPECT_EQ(setting("avatar_url"), *sent);
}

TEST_F(AvatarTest, TheDisplayNameIsTrimmedAndReadBack) {
    ASSERT_TRUE(set_display_name(*state, "  Ana María \t"));
    EXPECT_EQ(bodies_of("PATCH", "/rest/v1/user_profiles").back(), (json{{"display_name", "Ana María"}}));
    EXPECT_EQ(setting("display_name"), "Ana María");
    auto profile = fetch_profile(*state);
    ASSERT_TRUE(profile) << profile.error();
    EXPECT_EQ(plain(to_json(*profile)), (json{{"display_name", "Ana María"}, {"avatar_url", ""}}));
}

// A reply row holding neither column asked for is no profile: an error, not a blank profile.
TEST_F(AvatarTest, AProfileRowWithoutItsColumnsIsAnError) {
    const std::vector<std::pair<std::string, std::optional<json>>> cases = {
        {R"([{}])", std::nullopt},
        {R"([{"rows":[{"display_name":"Ana"}]}])", std::nullopt},
        {R"([7])", std::nullopt},
        {R"([{"display_name":null,"avatar_url":null}])", json{{"display_name", ""}, {"avatar_url", ""}}},
        {R"([{"display_name":"Ana"}])", json{{"display_name", "Ana"}, {"avatar_url", ""}}},
        {R"([])", json{{"display_name", ""}, {"avatar_url", ""}}},
    };
    for (const auto& [body, profile] : cases) {
        standins::FaultSpec reply;
        reply.method = "GET";
        reply.path = "/rest/v1/user_profiles";
        reply.status = 200;
        reply.body = body;
        const int fault = standins->add_fault(reply);
        auto fetched = fetch_profile(*state);
        standins->remove_fault(fault);
        if (!profile) {
            ASSERT_FALSE(fetched) << body;
            EXPECT_EQ(fetched.error(), "Error del servidor: respuesta del perfil sin display_name ni avatar_url") << body;
        } else {
            ASSERT_TRUE(fetched) << body << ": " << fetched.error();
            EXPECT_EQ(plain(to_json(*fetched)), *profile) << body;
        }
    }
}

TEST(UploadResponseTest, ReadsTheObjectOrItsArrayForm) {
    struct Case {
        const char* body;
        bool readable;
        bool success;
        std::optional<std::string> url;
    };
    for (const Case& c : {Case{R"({"success":true,"url":"https://m/x","extra":1})", true, true, "https://m/x"},
                          Case{R"({"error":"no"})", true, false, std::nullopt},
                          Case{R"([true,"https://m/y",null])", true, true, "https://m/y"},
                          Case{R"({"success":true,"url":7})", false, false, std::nullopt},
                          Case{R"("ok")", false, false, std::nullopt},
                          Case{"<html>", false, false, std::nullopt}}) {
        auto read = read_upload_response(c.body);
        ASSERT_EQ(read.has_value(), c.readable) << c.body;
        if (!read) continue;
        EXPECT_EQ(read->success, c.success) << c.body;
        EXPECT_EQ(read->url, c.url) << c.body;
    }
}

}  // namespace
}  // namespace tolvarium::testing
