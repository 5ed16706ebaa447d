#pragma once
// In-process cloud tests: the stand-ins on a free port with the backend variables pointing at
// them, a temporary application-data folder, and the shared Vault state opened on its "vault.db".

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "helpers/temp_dir.hpp"
#include "standins/standins.hpp"
#include "vault/vault.hpp"

namespace tolvarium::testing {

// A valid account salt (16 bytes, Base64) and a master password for the tests' accounts.
inline constexpr const char* kAccountSalt = "c2FsdC1vZi10aGUtYWNjdA==";
inline constexpr const char* kMasterPassword = "correct horse battery staple";

// A fault that answers the refresh grant with `status` and `body`.
standins::FaultSpec refresh_refusal(int status, std::string body);
// The refusal of a refresh token that the backend no longer knows.
inline constexpr const char* kInvalidGrant =
    R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Refresh Token Not Found"})";

class CloudTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A confirmed account whose backend password is the secret of `master` and whose metadata
    // carries `salt` (none when empty); answers its id.
    std::string create_account(const std::string& email, const std::string& master = kMasterPassword,
                               const std::string& salt = kAccountSalt);
    // Signs in through the password sign-in and expects success.
    void sign_in(const std::string& email, const std::string& master = kMasterPassword);
    // Gives the account a verified TOTP factor through the account API, as its owner would on
    // another device; answers the factor's id ("" on failure, recorded as a test failure).
    std::string give_verified_factor(const std::string& email, const std::string& master = kMasterPassword);

    // The requests of one grant of /auth/v1/token ("password", "refresh_token").
    std::size_t grant_requests(const std::string& grant) const;
    // Points the backend variable at a port nobody listens on (the network is "down").
    void take_backend_offline();

    std::string data_dir() const;
    std::string setting_in(const std::string& file, const std::string& key) const;  // "" when absent

    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
    std::unique_ptr<standins::StandIns> standins;
    std::unique_ptr<ScopedEnv> url;
    std::unique_ptr<ScopedEnv> key;
    std::shared_ptr<SharedVault> state;
};

}  // namespace tolvarium::testing
