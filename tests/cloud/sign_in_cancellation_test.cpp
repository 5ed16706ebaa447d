// A lock or a sign-out that answered while a sign-in was talking to the backend stays what it
// was: the sign-in that comes back afterwards opens nothing. A later sign-in works as usual.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/sign_in_cancellation.hpp"
#include "cloud/auth/sign_out.hpp"
#include "cloud_fixture.hpp"
#include "commands/vault_commands.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

class SignInCancellation : public CloudTest {};

TEST_F(SignInCancellation, ALockOrSignOutDuringASignInIsNotUndoneByIt) {
    create_account("ana@example.com");
    const std::vector<std::pair<std::string, std::function<void(SharedVault&)>>> answers = {
        {"lock", [](SharedVault& s) { commands::vault_lock(s); }},
        {"sign-out", [](SharedVault& s) { sign_out(s); }},
    };
    for (const auto& [name, answer] : answers) {
        SCOPED_TRACE(name);
        standins::FaultSpec slow;
        slow.method = "POST";
        slow.path = "/auth/v1/token";
        slow.query_contains = "grant_type=password";
        slow.delay = 700ms;
        slow.times = 1;
        standins->add_fault(slow);
        standins->clear_requests();
        auto signing = std::async(std::launch::async, [&] { return sign_in_by_password(*state, "ana@example.com", kMasterPassword); });
        for (int i = 0; i < 500 && grant_requests("password") == 0; ++i) std::this_thread::sleep_for(10ms);
        answer(*state);
        auto signed_in = signing.get();
        ASSERT_FALSE(signed_in);
        EXPECT_EQ(signed_in.error(), kSignInCancelled);
        EXPECT_TRUE(state->lock()->is_locked());
        EXPECT_FALSE(state->lock()->session().has_value());

        sign_in("ana@example.com");  // asked again, it opens the account
        EXPECT_FALSE(state->lock()->is_locked());
        sign_out(*state);
    }
}

TEST_F(SignInCancellation, ASignOutLeavesASignInThatFinishedMeanwhile) {
    create_account("ana@example.com");
    const std::string berta = create_account("berta@example.com");
    sign_in("ana@example.com");
    standins::FaultSpec slow;
    slow.method = "POST";
    slow.path = "/auth/v1/logout";
    slow.delay = 2000ms;
    slow.times = 1;
    standins->add_fault(slow);
    auto signing_out = std::async(std::launch::async, [&] { sign_out(*state); });
    for (int i = 0; i < 500 && standins->requests_to("POST", "/auth/v1/logout").empty(); ++i) std::this_thread::sleep_for(10ms);
    sign_in("berta@example.com");
    signing_out.get();
    EXPECT_FALSE(state->lock()->is_locked());
    ASSERT_TRUE(state->lock()->session().has_value());
    EXPECT_EQ(state->lock()->session()->user_id, berta);
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), berta);
}

}  // namespace
}  // namespace tolvarium::testing
