// The account API's grants, codes and sessions as the program's sign-in paths meet them.

#include "jwt.hpp"
#include "standins_fixture.hpp"

#include <chrono>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

json payload_of(const std::string& token) {
    const auto first = token.find('.');
    const auto second = token.find('.', first + 1);
    auto decoded = base64url_decode(token.substr(first + 1, second - first - 1));
    return decoded ? json::parse(*decoded) : json();
}

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST_F(StandInsTest, PasswordGrantAnswersAJwtSessionTheStrictReaderAccepts) {
    const std::string id = standins->create_user("Ana@Example.com", "secreto-largo-1", {{"enc_salt", "c2FsdA=="}});
    const Reply reply = call("POST", "/auth/v1/token?grant_type=password",
                             json{{"email", "ana@example.com"}, {"password", "secreto-largo-1"}});
    ASSERT_EQ(reply.status, 200) << reply.body;
    const json grant = reply.json();
    EXPECT_EQ(grant["user"]["id"], id);
    EXPECT_EQ(grant["user"]["email"], "ana@example.com");
    EXPECT_EQ(grant["user"]["user_metadata"]["enc_salt"], "c2FsdA==");
    EXPECT_TRUE(grant["refresh_token"].is_string());
    const std::string token = grant["access_token"].get<std::string>();
    EXPECT_EQ(std::count(token.begin(), token.end(), '.'), 2);
    EXPECT_EQ(token.find('='), std::string::npos);
    const json claims = payload_of(token);
    EXPECT_EQ(claims["sub"], id);
    EXPECT_TRUE(claims["exp"].is_number_integer());
}

TEST_F(StandInsTest, PasswordGrantRefusalsCarryTheServiceErrorCodes) {
    standins->create_user("ana@example.com", "secreto-largo-1");
    standins->create_user("sin-confirmar@example.com", "secreto-largo-1", json::object(), false);
    struct Case {
        std::string email, password;
        int status;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{{"ana@example.com", "otra-clave", 400, "invalid_credentials"},
                                           {"nadie@example.com", "secreto-largo-1", 400, "invalid_credentials"},
                                           {"sin-confirmar@example.com", "secreto-largo-1", 400, "email_not_confirmed"}}) {
        const Reply reply = call("POST", "/auth/v1/token?grant_type=password", json{{"email", c.email}, {"password", c.password}});
        EXPECT_EQ(reply.status, c.status) << c.email;
        EXPECT_EQ(reply.json()["error_code"], c.code) << c.email;
        EXPECT_TRUE(reply.json()["msg"].is_string()) << c.email;
    }
}

TEST_F(StandInsTest, RefreshRotatesAndRefusesAReusedTokenEndingItsSession) {
    ASSERT_EQ(standins->configure({{"refresh_reuse_interval_seconds", 0}}), "");  // reuse past the grace
    const json first = sign_up_and_in("ana@example.com");
    const std::string old_token = first["refresh_token"].get<std::string>();
    const Reply renewed = call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", old_token}});
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    const std::string new_token = renewed.json()["refresh_token"].get<std::string>();
    EXPECT_NE(new_token, old_token);
    EXPECT_TRUE(renewed.json()["user"].contains("user_metadata"));

    const Reply reused = call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", old_token}});
    EXPECT_EQ(reused.status, 400);
    EXPECT_EQ(reused.json()["error"], "invalid_grant");
    EXPECT_EQ(reused.json()["error_description"], "Invalid Refresh Token: Already Used");
    // The reuse ended the session: its newest token is dead too.
    const Reply after = call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", new_token}});
    EXPECT_EQ(after.status, 400);
    EXPECT_EQ(after.json()["error_description"], "Invalid Refresh Token: Refresh Token Not Found");
}

TEST_F(StandInsTest, WithinTheReuseIntervalTheRetiredTokenAnswersItsSuccessor) {
    const json first = sign_up_and_in("ana@example.com");
    const auto refresh = [&](const json& token) {
        return call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", token}});
    };
    const Reply second = refresh(first["refresh_token"]);
    ASSERT_EQ(second.status, 200) << second.body;
    // The reply was lost: the client asks again with the token it still holds.
    const Reply again = refresh(first["refresh_token"]);
    ASSERT_EQ(again.status, 200) << again.body;
    EXPECT_EQ(again.json()["refresh_token"], second.json()["refresh_token"]);
    const Reply third = refresh(second.json()["refresh_token"]);
    ASSERT_EQ(third.status, 200) << third.body;
    // Two tokens back is no lost reply: the session ends.
    EXPECT_EQ(refresh(first["refresh_token"]).json()["error_description"], "Invalid Refresh Token: Already Used");
    EXPECT_EQ(refresh(third.json()["refresh_token"]).status, 400);
}

TEST_F(StandInsTest, RefreshWithoutRotationAnswersTheSameToken) {
    ASSERT_EQ(standins->configure({{"refresh_rotation", false}}), "");
    const json first = sign_up_and_in("ana@example.com");
    const std::string token = first["refresh_token"].get<std::string>();
    for (int i = 0; i < 2; ++i) {
        const Reply renewed = call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", token}});
        ASSERT_EQ(renewed.status, 200);
        EXPECT_EQ(renewed.json()["refresh_token"], token);
    }
}

TEST_F(StandInsTest, LogoutEndsTheSessionForTheAccountApi) {
    const json grant = sign_up_and_in("ana@example.com");
    EXPECT_EQ(call("POST", "/auth/v1/logout", std::nullopt, token_of(grant)).status, 204);
    EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", grant["refresh_token"]}}).status, 400);
    const Reply user = call("GET", "/auth/v1/user", std::nullopt, token_of(grant));
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(user.json()["error_code"], "session_not_found");
}

TEST_F(StandInsTest, TokenLifetimeSetsExpAndExpiredTokensAreRefused) {
    standins->set_token_lifetime(std::chrono::seconds(10));
    const json grant = sign_up_and_in("ana@example.com");
    const json claims = payload_of(token_of(grant));
    EXPECT_EQ(claims["exp"].get<std::int64_t>() - claims["iat"].get<std::int64_t>(), 10);
    EXPECT_LE(claims["exp"].get<std::int64_t>(), now_seconds() + 11);

    standins->set_token_lifetime(std::chrono::seconds(-5));
    const Reply renewed = call("POST", "/auth/v1/token?grant_type=refresh_token", json{{"refresh_token", grant["refresh_token"]}});
    const std::string expired = token_of(renewed.json());
    const Reply user = call("GET", "/auth/v1/user", std::nullopt, expired);
    EXPECT_EQ(user.status, 403);
    EXPECT_EQ(user.json()["error_code"], "bad_jwt");
    const Reply rows = call("GET", "/rest/v1/vault_entries?select=*", std::nullopt, expired);
    EXPECT_EQ(rows.status, 401);
    EXPECT_EQ(rows.json()["message"], "JWT expired");
}

TEST_F(StandInsTest, OpaqueTokensAreAcceptedButCarryNoExp) {
    ASSERT_EQ(standins->configure({{"token_format", "opaque"}}), "");
    const json grant = sign_up_and_in("ana@example.com");
    EXPECT_EQ(token_of(grant).find('.'), std::string::npos);
    EXPECT_EQ(call("GET", "/auth/v1/user", std::nullopt, token_of(grant)).status, 200);
    EXPECT_EQ(call("GET", "/rest/v1/vault_entries?select=*", std::nullopt, token_of(grant)).status, 200);
}

TEST_F(StandInsTest, EveryBackendRouteWantsTheAnonymousKey) {
    const Reply missing = call_without_key("POST", "/auth/v1/token?grant_type=password", json{{"email", "a@b.c"}, {"password", "x"}});
    EXPECT_EQ(missing.status, 401);
    EXPECT_EQ(missing.json()["message"], "No API key found in request");
    const Reply wrong = call_without_key("GET", "/rest/v1/vault_entries?select=*", std::nullopt, "",
                                         {{"apikey", "not-the-key"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(wrong.json()["message"], "Invalid API key");
}

TEST_F(StandInsTest, SignupCodeFlowRegistersWithoutTheApiRevealingTheCode) {
    const Reply sent = call("POST", "/auth/v1/otp", json{{"email", "nueva@example.com"}, {"create_user", true}});
    ASSERT_EQ(sent.status, 200);
    const std::string code = standins->latest_code("nueva@example.com");
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(sent.body.find(code), std::string::npos);

    const Reply wrong = call("POST", "/auth/v1/verify", json{{"email", "nueva@example.com"}, {"token", code == "000000" ? "111111" : "000000"}, {"type", "email"}});
    EXPECT_EQ(wrong.status, 403);
    EXPECT_EQ(wrong.json()["error_code"], "otp_expired");

    const Reply verified = call("POST", "/auth/v1/verify", json{{"email", "nueva@example.com"}, {"token", code}, {"type", "email"}});
    ASSERT_EQ(verified.status, 200) << verified.body;
    const Reply updated = call("PUT", "/auth/v1/user",
                               json{{"password", "clave-derivada"}, {"data", {{"enc_salt", "c2FsdA=="}, {"display_name", "Nueva"}, {"app", "tolvarium"}}}},
                               token_of(verified.json()));
    ASSERT_EQ(updated.status, 200) << updated.body;

    const Reply signed_in = call("POST", "/auth/v1/token?grant_type=password", json{{"email", "nueva@example.com"}, {"password", "clave-derivada"}});
    ASSERT_EQ(signed_in.status, 200);
    EXPECT_EQ(signed_in.json()["user"]["user_metadata"]["display_name"], "Nueva");
    // The code is good once.
    EXPECT_EQ(call("POST", "/auth/v1/verify", json{{"email", "nueva@example.com"}, {"token", code}, {"type", "email"}}).status, 403);
}

TEST_F(StandInsTest, RecoveryCodesGoOnlyToExistingAccounts) {
    standins->create_user("ana@example.com", "secreto-largo-1");
    const Reply unknown = call("POST", "/auth/v1/recover", json{{"email", "nadie@example.com"}});
    EXPECT_EQ(unknown.status, 200);
    EXPECT_EQ(unknown.json(), json::object());
    EXPECT_TRUE(standins->mailbox("nadie@example.com").empty());
    EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", json{{"email", "nadie@example.com"}, {"password", "x"}}).json()["error_code"],
              "invalid_credentials")
        << "asking for a reset made no account";

    ASSERT_EQ(call("POST", "/auth/v1/recover", json{{"email", "ANA@example.com "}}).status, 200);
    const json mail = standins->mailbox("ana@example.com");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0]["kind"], "recovery");
    // A recovery code does not pass as a sign-up code, and the other way round.
    EXPECT_EQ(call("POST", "/auth/v1/verify", json{{"email", "ana@example.com"}, {"token", mail[0]["code"]}, {"type", "email"}}).status, 403);
    EXPECT_EQ(call("POST", "/auth/v1/verify", json{{"email", "ana@example.com"}, {"token", mail[0]["code"]}, {"type", "recovery"}}).status, 200);
}

// /otp mails a sign-in code whatever else the body says: a "type" is not a purpose it knows,
// and with account creation left on an address without an account gets one.
TEST_F(StandInsTest, TheSignInCodeRouteTakesNoPurposeAndMakesAccounts) {
    standins->create_user("ana@example.com", "secreto-largo-1");
    ASSERT_EQ(call("POST", "/auth/v1/otp", json{{"email", "ana@example.com"}, {"type", "recovery"}}).status, 200);
    const json mail = standins->mailbox("ana@example.com");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0]["kind"], "magiclink");
    EXPECT_EQ(call("POST", "/auth/v1/verify", json{{"email", "ana@example.com"}, {"token", mail[0]["code"]}, {"type", "recovery"}}).status, 403)
        << "a sign-in code starts no reset";

    ASSERT_EQ(call("POST", "/auth/v1/otp", json{{"email", "nadie@example.com"}, {"type", "recovery"}}).status, 200);
    ASSERT_EQ(standins->mailbox("nadie@example.com").size(), 1u);
    EXPECT_EQ(standins->mailbox("nadie@example.com")[0]["kind"], "signup") << "the unknown address now has an account";
    const Reply off = call("POST", "/auth/v1/otp", json{{"email", "otro@example.com"}, {"create_user", false}});
    EXPECT_EQ(off.status, 422);
    EXPECT_EQ(off.json()["error_code"], "otp_disabled");
    EXPECT_TRUE(standins->mailbox("otro@example.com").empty());
}

TEST_F(StandInsTest, SignupRefusalsAndConfirmation) {
    standins->create_user("ana@example.com", "secreto-largo-1");
    struct Case {
        json body;
        int status;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{{{{"email", "ana@example.com"}, {"password", "otra-clave-larga"}}, 422, "user_already_exists"},
                                           {{{"email", "corta@example.com"}, {"password", "abc"}}, 422, "weak_password"},
                                           {{{"email", "sin-arroba"}, {"password", "otra-clave-larga"}}, 400, "validation_failed"}}) {
        const Reply reply = call("POST", "/auth/v1/signup", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.json()["error_code"], c.code) << c.body;
    }

    ASSERT_EQ(standins->configure({{"confirm_signup", true}}), "");
    const Reply held = call("POST", "/auth/v1/signup", json{{"email", "luis@example.com"}, {"password", "clave-larga-1"}});
    ASSERT_EQ(held.status, 200);
    EXPECT_FALSE(held.json().contains("access_token"));
    EXPECT_TRUE(held.json()["id"].is_string());
    const Reply early = call("POST", "/auth/v1/token?grant_type=password", json{{"email", "luis@example.com"}, {"password", "clave-larga-1"}});
    EXPECT_EQ(early.json()["error_code"], "email_not_confirmed");
}

TEST_F(StandInsTest, UserUpdateRefusalsLeaveTheAccountUnchanged) {
    standins->create_user("otra@example.com", "secreto-largo-2");
    const json grant = sign_up_and_in("ana@example.com", "secreto-largo-1");
    struct Case {
        json body;
        std::string code;
    };
    for (const Case& c : std::vector<Case>{{{{"password", "secreto-largo-1"}}, "same_password"},
                                           {{{"email", "otra@example.com"}, {"password", "nueva-clave-1"}}, "email_exists"}}) {
        const Reply reply = call("PUT", "/auth/v1/user", c.body, token_of(grant));
        EXPECT_EQ(reply.status, 422) << c.body;
        EXPECT_EQ(reply.json()["error_code"], c.code);
    }
    // The refused e-mail change did not set its password either.
    EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", json{{"email", "ana@example.com"}, {"password", "secreto-largo-1"}}).status, 200);
}

// By default both addresses confirm, in either order, each with the code mailed to it: the first
// is accepted and still pending, the second moves the account. Turned off, the new one does alone.
TEST_F(StandInsTest, EmailChangeTakesEffectOnceEveryAddressAskedHasConfirmed) {
    struct Case {
        const char* what;
        bool secure;
        std::vector<std::string> order;  // whose codes confirm, in turn
    };
    const Case cases[] = {
        {"the new address first", true, {"new", "current"}},
        {"the current address first", true, {"current", "new"}},
        {"the new address alone, double confirmation off", false, {"new"}},
    };
    int account = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(standins->configure({{"secure_email_change", c.secure}}), "");
        const std::string current = "ana" + std::to_string(++account) + "@example.com";
        const std::string moved = "nueva" + std::to_string(account) + "@example.com";
        const json grant = sign_up_and_in(current);
        const Reply asked = call("PUT", "/auth/v1/user", json{{"email", moved}}, token_of(grant));
        ASSERT_EQ(asked.status, 200) << asked.body;
        EXPECT_EQ(asked.json()["email"], current);
        EXPECT_EQ(asked.json()["new_email"], moved);
        EXPECT_EQ(standins->mailbox(current).size(), c.secure ? 1u : 0u) << "the current address is asked only when both confirm";

        for (std::size_t step = 0; step < c.order.size(); ++step) {
            const std::string address = c.order[step] == "new" ? moved : current;
            const Reply confirmed = call("POST", "/auth/v1/verify",
                                         json{{"email", address}, {"token", standins->latest_code(address)}, {"type", "email_change"}});
            ASSERT_EQ(confirmed.status, 200) << confirmed.body;
            const json user = call("GET", "/auth/v1/user", std::nullopt, token_of(grant)).json();
            if (step + 1 < c.order.size()) {
                EXPECT_EQ(confirmed.json(), (json{{"msg", "Confirmation link accepted. Please proceed to confirm link sent to the other email"},
                                                  {"code", 200}}));
                EXPECT_EQ(user["email"], current) << "one confirmation of two moves nothing";
                // The same side again is no second confirmation.
                EXPECT_EQ(call("POST", "/auth/v1/verify",
                               json{{"email", address}, {"token", standins->latest_code(address)}, {"type", "email_change"}})
                              .status,
                          403);
            } else {
                EXPECT_EQ(confirmed.json()["user"]["email"], moved);
                EXPECT_EQ(user["email"], moved);
                EXPECT_FALSE(user.contains("new_email") && user["new_email"].is_string());
            }
        }
    }
}

TEST_F(StandInsTest, ANewAddressChangeVoidsTheCodesOfTheEarlierOne) {
    const json grant = sign_up_and_in("ana@example.com");
    ASSERT_EQ(standins->configure({{"mail_send_interval_seconds", 0}}), "");
    ASSERT_EQ(call("PUT", "/auth/v1/user", json{{"email", "primera@example.com"}}, token_of(grant)).status, 200);
    const std::string first_new = standins->latest_code("primera@example.com");
    const std::string first_current = standins->latest_code("ana@example.com");
    ASSERT_EQ(call("PUT", "/auth/v1/user", json{{"email", "segunda@example.com"}}, token_of(grant)).status, 200);
    EXPECT_EQ(call("POST", "/auth/v1/verify", json{{"email", "primera@example.com"}, {"token", first_new}, {"type", "email_change"}}).status, 403);
    const Reply old_current = call("POST", "/auth/v1/verify", json{{"email", "ana@example.com"}, {"token", first_current}, {"type", "email_change"}});
    EXPECT_EQ(old_current.status, 403) << old_current.body;
    for (const char* address : {"segunda@example.com", "ana@example.com"}) {
        EXPECT_EQ(call("POST", "/auth/v1/verify", json{{"email", address}, {"token", standins->latest_code(address)}, {"type", "email_change"}}).status,
                  200);
    }
    EXPECT_EQ(call("GET", "/auth/v1/user", std::nullopt, token_of(grant)).json()["email"], "segunda@example.com");
}

}  // namespace
}  // namespace tolvarium::standins::testing
