#pragma once
// Team tests: one stand-in backend and worker, and any number of signed-in accounts, each with
// a data folder and Vault state of its own, as on separate devices.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "helpers/temp_dir.hpp"
#include "standins/standins.hpp"
#include "vault/vault.hpp"

namespace tolvarium::testing {

struct TeamAccount {
    std::string id;
    std::string email;
    std::unique_ptr<TempDir> data;
    std::shared_ptr<SharedVault> state;
};

// The master password of every test account.
inline constexpr const char* kTeamMasterPassword = "correct horse battery staple";

class TeamTest : public ::testing::Test {
protected:
    void SetUp() override;

    // A confirmed account "{name}@example.com" on the stand-ins, not signed in anywhere.
    TeamAccount create_account(const std::string& name);

    // A confirmed account, signed in on a device of its own.
    TeamAccount& sign_up(const std::string& name);
    // The invitation token of the newest team invitation mailed to `email` ("" when none).
    std::string mailed_invitation_token(const std::string& email) const;
    // Accepts the invitation as `who` does on the invitation page.
    void accept(TeamAccount& who, const std::string& invitation_token);
    // Rows of a backend table, policies ignored, restricted to one category.
    nlohmann::json rows(const std::string& table, const std::string& category_id) const;

    std::unique_ptr<standins::StandIns> standins;
    std::unique_ptr<ScopedEnv> url, key, worker;
    std::map<std::string, TeamAccount> accounts;
};

// Owner "olga" with a category "Equipo" that "adam" (made admin) and "mia" (member) joined
// through mailed invitations.
class ThreeMemberTeamTest : public TeamTest {
protected:
    void SetUp() override;
    SharedVault& as(const std::string& name) { return *accounts[name].state; }

    std::string category;
    std::string category_key;  // the category's enc_key, as every member lists it
};

// The `name` of every feature_used event the accounts' states send while it lives, in order.
class FeatureUseRecorder {
public:
    explicit FeatureUseRecorder(const std::map<std::string, TeamAccount>& accounts);
    ~FeatureUseRecorder();
    std::vector<std::string> names() const;

private:
    struct Seen {
        mutable std::mutex mutex;
        std::vector<std::string> names;
    };
    std::shared_ptr<Seen> seen_ = std::make_shared<Seen>();
    std::vector<std::shared_ptr<SharedVault>> states_;
};

}  // namespace tolvarium::testing
