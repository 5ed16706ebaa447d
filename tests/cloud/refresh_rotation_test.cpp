// The backend rotates refresh tokens and ends the session when a retired one comes back, so a
// renewed token the device drops signs the user out at the next unlock. Each case loses or
// overtakes a renewal and then unlocks with the right password, which must still work.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <httplib.h>

#include "cloud/auth/second_factor.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud/auth/token_refresh.hpp"
#include "cloud_fixture.hpp"
#include "commands/vault_commands.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

class RefreshRotation : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        create_account("ana@example.com");
        sign_in("ana@example.com");
        standins->clear_requests();
    }
    standins::FaultSpec on_refresh() const {
        standins::FaultSpec fault;
        fault.method = "POST";
        fault.path = "/auth/v1/token";
        fault.query_contains = "grant_type=refresh_token";
        fault.times = 1;
        return fault;
    }
    // A retired token is refused at once: no grace interval covers for the client.
    void no_reuse_grace() { ASSERT_EQ(standins->configure({{"refresh_reuse_interval_seconds", 0}}), ""); }
    void wait_for_refresh_request() {
        for (int i = 0; i < 500 && grant_requests("refresh_token") == 0; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_GE(grant_requests("refresh_token"), 1u);
    }
    std::string stored_refresh_token() {
        return state->lock()->get_setting("cloud_refresh_token").value_or("");
    }
    void expect_next_unlock_works() {
        commands::vault_lock(*state);
        auto restored = restore_session(*state, kMasterPassword);
        ASSERT_TRUE(restored) << restored.error();
        EXPECT_EQ(*restored, std::nullopt);
        EXPECT_FALSE(state->lock()->is_locked());
        EXPECT_TRUE(state->lock()->session().has_value());
        auto log = state->lock()->list_access_log(1);
        ASSERT_TRUE(log && !log->empty());
        EXPECT_EQ(log->front().event_type, "unlock_ok");  // the access log shows the unlock
    }
};

TEST_F(RefreshRotation, AReplyLostAfterTheRotationDoesNotSignTheUserOut) {
    auto lost = on_refresh();
    lost.lose_reply = true;
    standins->add_fault(lost);
    const std::string before = stored_refresh_token();
    auto refreshed = refresh_now(*state);
    EXPECT_TRUE(refreshed) << refreshed.error().text();
    EXPECT_NE(stored_refresh_token(), before);
    EXPECT_TRUE(state->lock()->session().has_value());
    expect_next_unlock_works();
}

TEST_F(RefreshRotation, ARenewalThatAnswersAfterALockIsKept) {
    no_reuse_grace();
    auto slow = on_refresh();
    slow.delay = 800ms;
    standins->add_fault(slow);
    const std::string before = stored_refresh_token();
    auto refreshing = std::async(std::launch::async, [&] { return refresh_now(*state); });
    wait_for_refresh_request();
    commands::vault_lock(*state);
    EXPECT_TRUE(refreshing.get());
    EXPECT_NE(stored_refresh_token(), before);
    EXPECT_FALSE(state->lock()->session().has_value()) << "the lock stays a lock";
    expect_next_unlock_works();
}

TEST_F(RefreshRotation, ALockDuringARestoreLocksAndTheNextRestoreWorks) {
    no_reuse_grace();
    commands::vault_lock(*state);
    auto slow = on_refresh();
    slow.delay = 800ms;
    standins->add_fault(slow);
    auto restoring = std::async(std::launch::async, [&] { return restore_session(*state, kMasterPassword); });
    wait_for_refresh_request();
    commands::vault_lock(*state);
    auto overtaken = restoring.get();
    ASSERT_FALSE(overtaken);
    EXPECT_NE(overtaken.error(), "Contraseña incorrecta");
    EXPECT_TRUE(state->lock()->is_locked());
    EXPECT_FALSE(state->lock()->session().has_value());
    expect_next_unlock_works();
}

TEST_F(RefreshRotation, ARefreshDuringAFactorVerificationDoesNotLoseTheVerification) {
    auto enrolled = enroll_mfa_factor(*state, "totp", std::nullopt);
    ASSERT_TRUE(enrolled) << enrolled.error();
    const std::string factor = (*enrolled)["id"];
    auto challenge = create_mfa_challenge(*state, factor);
    ASSERT_TRUE(challenge) << challenge.error();
    httplib::Client client(standins->base_url());
    auto code = client.Get("/__test/totp?factor_id=" + factor);
    ASSERT_TRUE(code);
    standins::FaultSpec slow;
    slow.method = "POST";
    slow.path = "/auth/v1/factors/" + factor + "/verify";
    slow.delay = 800ms;
    slow.times = 1;
    standins->add_fault(slow);
    auto verifying = std::async(std::launch::async, [&] {
        return mfa_verify(*state, factor, *challenge, nlohmann::json::parse(code->body)["code"], "mfa_enrolled", std::nullopt);
    });
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(refresh_now(*state));  // rotates the refresh token while the code is checked
    auto verified = verifying.get();
    EXPECT_TRUE(verified) << verified.error();
    no_reuse_grace();
    commands::vault_lock(*state);
    auto restored = restore_session(*state, kMasterPassword);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, factor);
}

}  // namespace
}  // namespace tolvarium::testing
