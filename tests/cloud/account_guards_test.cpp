// What an account already has is never overwritten on a guess: a salt look-up that gets no
// readable answer is an error, not "no salt"; the one-call sign-up refuses an account that has a
// salt; and a restore accepts no password that an empty verifier could not check.

#include <gtest/gtest.h>

#include "cloud/account/account.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/registration.hpp"
#include "cloud/recovery/recovery_copy.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud_fixture.hpp"
#include "commands/vault_commands.hpp"
#include "helpers/fake_backend.hpp"

namespace tolvarium::testing {
namespace {

class AccountGuards : public CloudTest {
protected:
    // An account whose salt lives only in its profile row.
    std::string account_with_profile_salt(const std::string& email) {
        const std::string id = create_account(email, kMasterPassword, "");
        auto row = standins->insert_row("user_profiles", {{"id", id}, {"enc_salt", kAccountSalt}, {"display_name", "Ana"}});
        EXPECT_TRUE(row) << row.error();
        return id;
    }
    std::size_t account_updates() const { return standins->requests_to("PUT", "/auth/v1/user").size(); }

    std::string profile_salt(const std::string& id) const {
        for (const auto& row : standins->table_rows("user_profiles")) {
            if (row.value("id", "") == id) return row.value("enc_salt", "");
        }
        return "";
    }
};

// The profile row of an account with a verified factor is hidden from the first-step session a
// mailed code or a password gives: an empty listing there is no "no salt", so neither the
// registration nor the password sign-in gives the account another salt or password.
TEST_F(AccountGuards, ASaltHiddenBehindTheSecondFactorIsNeverTakenForNoSalt) {
    const std::string id = account_with_profile_salt("ana@example.com");
    ASSERT_FALSE(give_verified_factor("ana@example.com").empty());

    ASSERT_TRUE(send_signup_code(backend_of(*state), "ana@example.com"));
    const std::size_t before = account_updates();
    auto registered = complete_registration(*state, "ana@example.com", standins->latest_code("ana@example.com"), "otra clave", "Otra");
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), kSaltHiddenBehindSecondFactor);

    auto signed_in = sign_in_by_password(*state, "ana@example.com", kMasterPassword);
    ASSERT_FALSE(signed_in);
    EXPECT_EQ(signed_in.error(), kSaltHiddenBehindSecondFactor);

    EXPECT_EQ(account_updates(), before) << "the account keeps its password";
    EXPECT_EQ(profile_salt(id), kAccountSalt);
    EXPECT_TRUE(state->lock()->is_locked());
}

TEST_F(AccountGuards, ARegistrationThatCannotReadTheProfileSaltChangesNothing) {
    struct Reply {
        const char* name;
        int status;
        const char* body;
    };
    for (const Reply& r : {Reply{"refused", 503, R"({"message":"down"})"}, Reply{"unreadable", 200, "<html>"}}) {
        SCOPED_TRACE(r.name);
        const std::string email = std::string(r.name) + "@example.com";
        account_with_profile_salt(email);
        standins::FaultSpec profile;
        profile.method = "GET";
        profile.path = "/rest/v1/user_profiles";
        profile.status = r.status;
        profile.body = r.body;
        const int fault = standins->add_fault(profile);
        ASSERT_TRUE(send_signup_code(backend_of(*state), email));
        const std::size_t before = account_updates();
        auto registered = complete_registration(*state, email, standins->latest_code(email), "otra clave", "Otra");
        EXPECT_FALSE(registered);
        EXPECT_EQ(account_updates(), before) << "the account keeps its password and salt";
        EXPECT_TRUE(state->lock()->is_locked());
        standins->remove_fault(fault);
    }
}

TEST_F(AccountGuards, TheOneCallSignUpRefusesAnAccountThatHasASalt) {
    ASSERT_EQ(standins->configure({{"confirm_signup", true}}), "");  // the service then hides taken addresses
    const std::string id = create_account("ana@example.com");
    auto registered = register_directly(*state, "ana@example.com", kMasterPassword, "Otra");
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), "Este email ya está registrado. Prueba a iniciar sesión.");
    EXPECT_TRUE(state->lock()->is_locked());
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), "");
}

// A PATCH the backend lets match no row (no profile row, or one the policies hide) is answered
// 2xx: only the row it returns says that the account's old copy of the codes is gone. The
// in-memory backend answers as the stand-ins do (FakeBackendContractTest), so no server is needed.
TEST(AccountGuardsInMemory, ClearingTheProfileCopyThatMatchedNoRowIsNoSuccess) {
    FakeBackend fake;
    const std::string id = fake.add_account("ana@example.com", "secret");
    auto grant = fake.password_grant("ana@example.com", "secret");
    ASSERT_TRUE(grant && grant->is_success());
    const std::string token = nlohmann::json::parse(grant->body)["access_token"].get<std::string>();
    auto cleared = clear_recovery_copy(fake, token, id);
    EXPECT_FALSE(cleared) << "no profile row was written";

    ASSERT_TRUE(fake.insert_profile(token, {{"id", id}, {"recovery_codes_json", "[]"}}));
    EXPECT_TRUE(clear_recovery_copy(fake, token, id));
    EXPECT_TRUE(fake.table_rows("user_profiles")[0]["recovery_codes_json"].is_null());
}

TEST_F(AccountGuards, AnEmptyVerifierConfirmsNoPassword) {
    create_account("ana@example.com");
    sign_in("ana@example.com");
    commands::vault_lock(*state);
    ASSERT_TRUE(state->lock()->set_setting("verifier", ""));
    auto restored = restore_session(*state, "no es la clave");
    ASSERT_FALSE(restored);
    EXPECT_EQ(restored.error(), "Contraseña incorrecta");
    EXPECT_TRUE(state->lock()->is_locked());
}

}  // namespace
}  // namespace tolvarium::testing
