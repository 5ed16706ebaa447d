// Sign-in and session restore with one request faulted at a time (dropped connection, a reply
// held back past the client's time-out, 5xx page, unreadable body, refusal): the faulted attempt either fails leaving the local files as they
// were or signs in the right account, and once the faults are cleared the sign-in works and
// writes its session into its own account's file only.

#include <gtest/gtest.h>

#include <vector>

#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud/account/account.hpp"
#include "cloud/client/backend_timeout.hpp"
#include "cloud_fixture.hpp"
#include "commands/vault_commands.hpp"

namespace tolvarium::testing {
namespace {

enum class Flow { PasswordSignIn, Restore };

struct FaultedRequest {
    const char* name;
    Flow flow;
    const char* method;
    const char* path;
    const char* query_contains;
};

struct FaultKind {
    const char* name;
    int status;  // 0: none (the request is only held back)
    const char* body;
    const char* content_type;
    bool drop;
    int delay_ms = 0;  // held back this long, then answered by the real handler
};

// Short enough to keep the table quick; the held-back replies come well after it.
constexpr std::chrono::milliseconds kClientTimeout{1000};

// Every request of each flow. Bob's account has no salt in its metadata, so the password
// sign-in also reads his profile row.
const FaultedRequest kRequests[] = {
    {"password_grant", Flow::PasswordSignIn, "POST", "/auth/v1/token", "grant_type=password"},
    {"profile_row", Flow::PasswordSignIn, "GET", "/rest/v1/user_profiles", ""},
    {"factor_list", Flow::PasswordSignIn, "GET", "/auth/v1/user", ""},
    {"refresh_grant", Flow::Restore, "POST", "/auth/v1/token", "grant_type=refresh_token"},
    {"restore_factor_list", Flow::Restore, "GET", "/auth/v1/user", ""},
};

const FaultKind kFaults[] = {
    {"dropped", 200, "", "application/json", true},
    {"delayed_past_timeout", 0, "", "application/json", false, 2500},
    {"server_error_page", 503, "<html><body>Service Unavailable</body></html>", "text/html", false},
    {"unreadable_body", 200, "{\"access_token\":", "application/json", false},
    {"refused", 400, kInvalidGrant, "application/json", false},
};

struct Case {
    FaultedRequest request;
    FaultKind fault;
};

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const auto& request : kRequests) {
        for (const auto& fault : kFaults) cases.push_back({request, fault});
    }
    return cases;
}

class SignInFaultsTest : public CloudTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        account_of(*state).sync_pass = [](const BackendApi&, SharedVault&, const std::string&, const std::string&, std::optional<RemoteListing>) {};
        timeout = std::make_unique<ScopedEnv>(kBackendTimeoutVariable, std::to_string(kClientTimeout.count()));
    }
    void TearDown() override {
        timeout.reset();
    }
    std::unique_ptr<ScopedEnv> timeout;

    standins::FaultSpec fault_of(const Case& c) const {
        standins::FaultSpec fault;
        fault.method = c.request.method;
        fault.path = c.request.path;
        fault.query_contains = c.request.query_contains;
        if (c.fault.status != 0) fault.status = c.fault.status;
        fault.delay = std::chrono::milliseconds(c.fault.delay_ms);
        fault.body = c.fault.body;
        fault.content_type = c.fault.content_type;
        fault.drop_connection = c.fault.drop;
        return fault;
    }

    std::expected<std::optional<std::string>, std::string> attempt(Flow flow) {
        if (flow == Flow::PasswordSignIn) return sign_in_by_password(*state, "bob@example.com", kMasterPassword);
        return restore_session(*state, kMasterPassword);
    }

    bool locked() { return state->lock()->is_locked(); }

    // The session settings of one account's file.
    std::vector<std::string> session_of(const std::string& id) const {
        const std::string file = "vault-" + id + ".db";
        return {setting_in(file, "cloud_user_id"), setting_in(file, "cloud_email"),
                setting_in(file, "cloud_refresh_token")};
    }
};

TEST_P(SignInFaultsTest, AFaultedRequestLeavesNoSessionInTheWrongAccountAndTheNextSignInWorks) {
    const Case& c = GetParam();
    const std::string ana = create_account("ana@example.com");
    const std::string bob = create_account("bob@example.com", kMasterPassword, "");
    ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", bob}, {"enc_salt", kAccountSalt}, {"display_name", "Bob"}}));

    sign_in("ana@example.com");
    const auto ana_session = session_of(ana);
    ASSERT_EQ(ana_session[0], ana);
    if (c.request.flow == Flow::Restore) {
        sign_in("bob@example.com");
    }
    commands::vault_lock(*state);
    const std::string pointer_before = setting_in("vault.db", "cloud_user_id");

    standins->add_fault(fault_of(c));
    auto faulted = attempt(c.request.flow);
    if (faulted) {
        EXPECT_FALSE(locked());
        EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), bob) << "signed in, then as bob";
        EXPECT_EQ(session_of(bob)[0], bob);
    } else {
        EXPECT_TRUE(locked()) << faulted.error();
        EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), pointer_before) << faulted.error();
    }
    EXPECT_EQ(session_of(ana), ana_session) << "ana's file is not bob's to write";

    standins->clear_faults();
    commands::vault_lock(*state);
    auto again = attempt(Flow::PasswordSignIn);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, std::nullopt);
    EXPECT_FALSE(locked());
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), bob);
    const auto bob_session = session_of(bob);
    EXPECT_EQ(bob_session[0], bob);
    EXPECT_EQ(bob_session[1], "bob@example.com");
    EXPECT_NE(bob_session[2], "");
    EXPECT_NE(bob_session[2], ana_session[2]);
    EXPECT_EQ(session_of(ana), ana_session);

    commands::vault_lock(*state);
    auto restored = restore_session(*state, kMasterPassword);
    ASSERT_TRUE(restored) << "the session the clean sign-in stored restores: " << restored.error();
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), bob);
}

INSTANTIATE_TEST_SUITE_P(EveryRequest, SignInFaultsTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.request.name) + "_" + info.param.fault.name;
                         });

}  // namespace
}  // namespace tolvarium::testing
