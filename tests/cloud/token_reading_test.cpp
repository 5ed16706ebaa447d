#include <gtest/gtest.h>

#include <chrono>

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/token_expiry.hpp"
#include "cloud/client/token_response.hpp"
#include "support/base64.hpp"

namespace tolvarium {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// Unpadded Base64url, as tokens carry their parts.
std::string base64url(const std::string& text) {
    std::string out = base64_encode(text);
    for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

std::string jwt(const std::string& payload) { return base64url(R"({"alg":"HS256"})") + "." + base64url(payload) + ".c2ln"; }

TEST(TokenNeedsRefresh, OnlyAReadableJwtCloseToItsExpiry) {
    const auto now = system_clock::time_point(seconds(1'800'000'000));
    const auto exp_in = [&](long long s) { return jwt(R"({"exp":)" + std::to_string(1'800'000'000 + s) + "}"); };
    struct Case {
        std::string token;
        bool needs;
        const char* why;
    } cases[] = {
        {"", true, "empty"},
        {exp_in(29), true, "29 s ahead"},
        {exp_in(30), false, "30 s ahead"},
        {exp_in(31), false, "31 s ahead"},
        {exp_in(-5000), true, "long expired"},
        {jwt(R"({"exp":-9223372036854775808})"), true, "the smallest exp"},
        {jwt(R"({"exp":9223372036854775807})"), false, "the largest exp"},
        {jwt(R"({"exp":9223372036854775808})"), false, "exp beyond 64 bits"},
        {jwt(R"({"exp":1800000000.5})"), false, "exp not an integer"},
        {jwt(R"({"exp":"1800000000"})"), false, "exp a text"},
        {jwt(R"({"sub":"x"})"), false, "no exp"},
        {jwt(R"([1800000000])"), false, "payload not an object"},
        {jwt("not json"), false, "payload not JSON"},
        {base64url("{}") + "." + base64url(R"({"exp":1})"), false, "two parts"},
        {"a." + base64url(R"({"exp":1})") + ".b.c", false, "four parts"},
        {"a." + base64_encode(std::string(R"({"exp":10})")) + ".b", false, "padded middle part"},
        {"a." + base64url(R"({"exp":10})") + ".b", true, "the same unpadded"},
        {"opaque-token-without-dots", false, "not a JWT"},
    };
    for (const auto& c : cases) EXPECT_EQ(token_needs_refresh(c.token, now), c.needs) << c.why;
}

TEST(ReadTokenResponse, NeedsEveryFieldAndTakesArraysToo) {
    auto full = read_token_response(
        R"({"access_token":"a","refresh_token":"r","token_type":"bearer",
            "user":{"id":"u1","email":"ana@example.com","user_metadata":{"enc_salt":"c2FsdA=="}}})");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->access_token, "a");
    EXPECT_EQ(full->refresh_token, "r");
    EXPECT_EQ(full->user.id, "u1");
    EXPECT_EQ(full->user.email, "ana@example.com");
    EXPECT_EQ(full->user.enc_salt(), "c2FsdA==");

    auto as_arrays = read_token_response(R"(["a","r",["u1","ana@example.com",null]])");
    ASSERT_TRUE(as_arrays) << as_arrays.error();
    EXPECT_EQ(as_arrays->user.email, "ana@example.com");
    EXPECT_EQ(as_arrays->user.enc_salt(), "");

    struct Refused {
        const char* body;
        const char* error;
    } refused[] = {
        {R"({"access_token":"a","user":{"id":"u","email":"e","user_metadata":null}})", "missing field `refresh_token`"},
        {R"({"access_token":"a","refresh_token":"r","user":{"id":"u","email":"e"}})", "missing field `user_metadata`"},
        {R"({"access_token":"a","refresh_token":null,"user":{"id":"u","email":"e","user_metadata":{}}})",
         "invalid type: null, expected a string"},
        {R"({"access_token":"a","refresh_token":"r","user":"u"})", "invalid type: string \"u\", expected struct UserPayload"},
        {R"("token")", "invalid type: string \"token\", expected struct TokenResponse"},
        {R"(["a","r"])", "invalid length 2, expected struct TokenResponse with 3 elements"},
    };
    for (const auto& r : refused) {
        auto read = read_token_response(r.body);
        ASSERT_FALSE(read) << r.body;
        EXPECT_EQ(read.error(), r.error) << r.body;
    }
    EXPECT_FALSE(read_token_response("<html>"));
}

TEST(UserPayload, SaltOnlyFromANonEmptyText) {
    for (const char* metadata : {R"({})", R"({"enc_salt":""})", R"({"enc_salt":5})", R"(null)", R"("enc_salt")"}) {
        UserPayload user{"u", "e", nlohmann::json::parse(metadata)};
        EXPECT_EQ(user.enc_salt(), "") << metadata;
    }
}

TEST(DeriveCloudAuthSecret, SaltedByTheLowerCasedEmail) {
    const std::string secret = derive_cloud_auth_secret("maestra", "ana@example.com");
    EXPECT_EQ(secret.size(), 44u);
    EXPECT_TRUE(is_canonical_base64(secret));
    EXPECT_EQ(derive_cloud_auth_secret("maestra", "Ana@Example.COM"), secret);
    EXPECT_NE(derive_cloud_auth_secret("maestra", " ana@example.com"), secret) << "callers trim, not the derivation";
    EXPECT_NE(derive_cloud_auth_secret("maestra2", "ana@example.com"), secret);
    EXPECT_EQ(normalize_email("  Ana@Example.COM\u00a0"), "ana@example.com");
}

}  // namespace
}  // namespace tolvarium
