#include <gtest/gtest.h>

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud_fixture.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::testing {
namespace {

class PasswordGrantTest : public CloudTest {};

TEST_F(PasswordGrantTest, YieldsTheAccountWithTheKeyOfTheGivenSalt) {
    const std::string id = create_account("ana@example.com", kMasterPassword, "");
    auto account = sign_in_with_password(HttpBackendApi::from_environment(), "ana@example.com", kMasterPassword, kAccountSalt);
    ASSERT_TRUE(account) << account.error().text();
    EXPECT_EQ(account->user_id, id);
    EXPECT_EQ(account->email, "ana@example.com");
    EXPECT_EQ(account->enc_salt, kAccountSalt);
    EXPECT_FALSE(account->access_token.empty());
    EXPECT_FALSE(account->refresh_token.empty());
    EXPECT_EQ(account->key, *derive_vault_key(kMasterPassword, kAccountSalt));
    EXPECT_TRUE(standins->requests_to("GET", "/rest/v1/user_profiles").empty()) << "the salt was given";

    auto grant = standins->requests_to("POST", "/auth/v1/token");
    ASSERT_EQ(grant.size(), 1u);
    EXPECT_EQ(grant[0].query, "grant_type=password");
    EXPECT_EQ(nlohmann::json::parse(grant[0].body),
              (nlohmann::json{{"email", "ana@example.com"},
                              {"password", derive_cloud_auth_secret(kMasterPassword, "ana@example.com")}}));
    EXPECT_EQ(grant[0].header("authorization"), "");
}

TEST_F(PasswordGrantTest, FailsWithTheGrantsOrTheSaltsError) {
    create_account("ana@example.com");
    const HttpBackendApi client = HttpBackendApi::from_environment();
    EXPECT_EQ(sign_in_with_password(client, "ana@example.com", "wrong", kAccountSalt).error().text(),
              "Email o contraseña incorrectos.");
    auto bad_salt = sign_in_with_password(client, "ana@example.com", kMasterPassword, "not base64!");
    ASSERT_FALSE(bad_salt);
    EXPECT_EQ(bad_salt.error().kind(), CloudError::Kind::Crypto);

    standins::FaultSpec unreadable;
    unreadable.path = "/auth/v1/token";
    unreadable.status = 200;
    unreadable.body = R"({"access_token":"a","user":{"id":"u","email":"e","user_metadata":null}})";
    standins->add_fault(unreadable);
    EXPECT_EQ(sign_in_with_password(client, "ana@example.com", kMasterPassword, kAccountSalt).error().text(),
              "Error del servidor: missing field `refresh_token`");
}

}  // namespace
}  // namespace tolvarium::testing
