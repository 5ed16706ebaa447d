// Second factors with real TOTP codes.

#include "totp.hpp"
#include "standins_fixture.hpp"

#include <chrono>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

TEST(Totp, MatchesTheReferenceVectors) {
    // RFC 6238 appendix B (SHA-1), last six digits.
    const std::string secret = "12345678901234567890";
    for (const auto& [time, code] : std::vector<std::pair<std::int64_t, std::string>>{
             {59, "287082"}, {1111111109, "081804"}, {1234567890, "005924"}, {2000000000, "279037"}}) {
        EXPECT_EQ(totp_code(secret, time), code) << time;
    }
    EXPECT_EQ(base32_encode(secret), "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    EXPECT_EQ(*base32_decode("gezdgnbvgy3tqojqgezdgnbvgy3tqojq"), secret);
}

TEST(Totp, AcceptsOneStepOfSkewAndNoMore) {
    const std::string secret = "12345678901234567890";
    const std::int64_t t = 1234567890;
    EXPECT_TRUE(totp_accepts(secret, totp_code(secret, t - 30), t));
    EXPECT_TRUE(totp_accepts(secret, totp_code(secret, t + 30), t));
    EXPECT_FALSE(totp_accepts(secret, totp_code(secret, t - 90), t));
    EXPECT_FALSE(totp_accepts(secret, "", t));
}

class FactorTest : public StandInsTest {
protected:
    std::string enroll(const std::string& token, json& reply) {
        const Reply r = call("POST", "/auth/v1/factors",
                             json{{"factor_type", "totp"}, {"friendly_name", "Tolvarium 2FA"}, {"issuer", "Tolvarium"}}, token);
        EXPECT_EQ(r.status, 200) << r.body;
        reply = r.json();
        return reply["id"].get<std::string>();
    }
    std::string challenge(const std::string& token, const std::string& factor) {
        const Reply r = call("POST", "/auth/v1/factors/" + factor + "/challenge", std::nullopt, token);
        EXPECT_EQ(r.status, 200) << r.body;
        return r.json()["id"].get<std::string>();
    }
};

TEST_F(FactorTest, EnrolmentIsCompletedByACodeComputedFromTheSecret) {
    const json grant = sign_up_and_in("ana@example.com");
    json enrolled;
    const std::string factor = enroll(token_of(grant), enrolled);
    const std::string secret_text = enrolled["totp"]["secret"].get<std::string>();
    EXPECT_NE(enrolled["totp"]["uri"].get<std::string>().find("secret=" + secret_text), std::string::npos);
    EXPECT_NE(enrolled["totp"]["uri"].get<std::string>().find("issuer=Tolvarium"), std::string::npos);
    const std::string secret = *base32_decode(secret_text);

    const std::string first = challenge(token_of(grant), factor);
    const std::string good = totp_code(secret, now_seconds());
    const std::string bad = good == "000000" ? "111111" : "000000";
    const Reply refused = call("POST", "/auth/v1/factors/" + factor + "/verify", json{{"challenge_id", first}, {"code", bad}}, token_of(grant));
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.json()["error_code"], "mfa_verification_failed");

    const Reply verified = call("POST", "/auth/v1/factors/" + factor + "/verify", json{{"challenge_id", first}, {"code", good}}, token_of(grant));
    ASSERT_EQ(verified.status, 200) << verified.body;
    EXPECT_TRUE(verified.json()["access_token"].is_string());

    const Reply user = call("GET", "/auth/v1/user", std::nullopt, token_of(grant));
    ASSERT_EQ(user.json()["factors"].size(), 1u);
    EXPECT_EQ(user.json()["factors"][0]["status"], "verified");
    EXPECT_EQ(user.json()["factors"][0]["friendly_name"], "Tolvarium 2FA");
    // A used challenge does not verify twice.
    EXPECT_EQ(call("POST", "/auth/v1/factors/" + factor + "/verify", json{{"challenge_id", first}, {"code", good}}, token_of(grant)).status, 404);
}

TEST_F(FactorTest, AnAccountWithoutFactorsListsNone) {
    const json grant = sign_up_and_in("ana@example.com");
    EXPECT_FALSE(call("GET", "/auth/v1/user", std::nullopt, token_of(grant)).json().contains("factors"));
}

TEST_F(FactorTest, ASecondFactorOfTheSameNameIsRefusedAsExisting) {
    const json grant = sign_up_and_in("ana@example.com");
    json enrolled;
    enroll(token_of(grant), enrolled);
    const Reply again = call("POST", "/auth/v1/factors", json{{"factor_type", "totp"}, {"friendly_name", "Tolvarium 2FA"}}, token_of(grant));
    EXPECT_EQ(again.status, 422);
    EXPECT_EQ(again.json()["error_code"], "factor_exists");
}

TEST_F(FactorTest, RemovingAVerifiedFactorNeedsTheSecondFactorSession) {
    const json grant = sign_up_and_in("ana@example.com");
    json enrolled;
    const std::string factor = enroll(token_of(grant), enrolled);
    const std::string secret = *base32_decode(enrolled["totp"]["secret"].get<std::string>());
    const std::string c = challenge(token_of(grant), factor);
    const Reply verified = call("POST", "/auth/v1/factors/" + factor + "/verify",
                                json{{"challenge_id", c}, {"code", totp_code(secret, now_seconds())}}, token_of(grant));
    ASSERT_EQ(verified.status, 200);

    // A new password sign-in is at the first level until it passes the factor.
    const Reply fresh = call("POST", "/auth/v1/token?grant_type=password", json{{"email", "ana@example.com"}, {"password", "secreto-largo-1"}});
    const Reply refused = call("DELETE", "/auth/v1/factors/" + factor, std::nullopt, token_of(fresh.json()));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.json()["error_code"], "insufficient_aal");

    EXPECT_EQ(call("DELETE", "/auth/v1/factors/" + factor, std::nullopt, token_of(verified.json())).status, 200);
    EXPECT_FALSE(call("GET", "/auth/v1/user", std::nullopt, token_of(verified.json())).json().contains("factors"));
}

// What the account API refuses a first-step session of an account with a verified factor, with
// the service's own status, code and message; the session that passed the factor may do each.
TEST_F(FactorTest, AFirstStepSessionOfAProtectedAccountChangesNothingOfTheAccount) {
    const json grant = sign_up_and_in("ana@example.com");
    json enrolled;
    const std::string factor = enroll(token_of(grant), enrolled);
    const std::string secret = *base32_decode(enrolled["totp"]["secret"].get<std::string>());
    const Reply verified = call("POST", "/auth/v1/factors/" + factor + "/verify",
                                json{{"challenge_id", challenge(token_of(grant), factor)}, {"code", totp_code(secret, now_seconds())}},
                                token_of(grant));
    ASSERT_EQ(verified.status, 200);
    const json first_step =
        call("POST", "/auth/v1/token?grant_type=password", json{{"email", "ana@example.com"}, {"password", "secreto-largo-1"}}).json();

    struct Case {
        std::string what, method, path;
        json body;
        int status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"enrol", "POST", "/auth/v1/factors", {{"factor_type", "totp"}, {"friendly_name", "Ladrón"}}, 403,
         "AAL2 required to enroll a new factor"},
        {"enrol a phone", "POST", "/auth/v1/factors", {{"factor_type", "phone"}, {"phone", "+34600000000"}}, 403,
         "AAL2 required to enroll a new factor"},
        {"new password", "PUT", "/auth/v1/user", {{"password", "otro-secreto-2"}}, 401,
         "AAL2 session is required to update email or password when MFA is enabled."},
        {"new e-mail", "PUT", "/auth/v1/user", {{"email", "ladron@example.com"}}, 401,
         "AAL2 session is required to update email or password when MFA is enabled."},
        {"unenrol", "DELETE", "/auth/v1/factors/" + factor, nullptr, 403, "AAL2 required to unenroll verified factor"},
    };
    for (const Case& c : cases) {
        const Reply refused = call(c.method, c.path, c.body.is_null() ? std::nullopt : std::optional<json>(c.body),
                                   token_of(first_step));
        EXPECT_EQ(refused.status, c.status) << c.what << ": " << refused.body;
        EXPECT_EQ(refused.json().value("error_code", ""), "insufficient_aal") << c.what;
        EXPECT_EQ(refused.json().value("msg", ""), c.message) << c.what;
    }
    // Nothing changed: the password still signs in, no mail went to the other address, one factor.
    EXPECT_EQ(call("POST", "/auth/v1/token?grant_type=password", json{{"email", "ana@example.com"}, {"password", "secreto-largo-1"}}).status, 200);
    EXPECT_TRUE(standins->mailbox("ladron@example.com").empty());
    EXPECT_EQ(call("GET", "/auth/v1/user", std::nullopt, token_of(first_step)).json()["factors"].size(), 1u);
    // Metadata alone is not guarded, nor the address the account already has sent along with it.
    for (const json& body : {json{{"data", {{"display_name", "Ana"}}}},
                             json{{"email", " Ana@Example.com"}, {"data", {{"display_name", "Ana"}}}}}) {
        const Reply kept = call("PUT", "/auth/v1/user", body, token_of(first_step));
        EXPECT_EQ(kept.status, 200) << body << ": " << kept.body;
    }

    const std::string raised = token_of(verified.json());
    EXPECT_EQ(call("PUT", "/auth/v1/user", json{{"password", "otro-secreto-2"}}, raised).status, 200);
    EXPECT_EQ(call("POST", "/auth/v1/factors", json{{"factor_type", "totp"}, {"friendly_name", "Segundo"}}, raised).status, 200);
}

TEST_F(FactorTest, APhoneFactorIsVerifiedWithTheCodeSentToTheNumber) {
    const json grant = sign_up_and_in("ana@example.com");
    const Reply enrolled = call("POST", "/auth/v1/factors",
                                json{{"factor_type", "phone"}, {"friendly_name", "Tolvarium Phone 2FA"}, {"issuer", "Tolvarium"}, {"phone", "+34600000000"}},
                                token_of(grant));
    ASSERT_EQ(enrolled.status, 200) << enrolled.body;
    const std::string factor = enrolled.json()["id"].get<std::string>();
    const std::string c = challenge(token_of(grant), factor);
    const std::string code = standins->latest_code("+34600000000");
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(call("POST", "/auth/v1/factors/" + factor + "/verify", json{{"challenge_id", c}, {"code", code}}, token_of(grant)).status, 200);
    const Reply without_number = call("POST", "/auth/v1/factors", json{{"factor_type", "phone"}, {"phone", ""}}, token_of(grant));
    EXPECT_EQ(without_number.status, 400);
}

TEST_F(FactorTest, AnotherAccountsFactorIsNotFound) {
    const json ana = sign_up_and_in("ana@example.com");
    const json luis = sign_up_and_in("luis@example.com");
    json enrolled;
    const std::string factor = enroll(token_of(ana), enrolled);
    const Reply reply = call("POST", "/auth/v1/factors/" + factor + "/challenge", std::nullopt, token_of(luis));
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.json()["error_code"], "mfa_factor_not_found");
}

}  // namespace
}  // namespace tolvarium::standins::testing
