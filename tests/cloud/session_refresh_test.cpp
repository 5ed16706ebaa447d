#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "cloud/auth/account_activation.hpp"
#include "cloud/auth/session_expiry.hpp"
#include "cloud/auth/sign_out.hpp"
#include "cloud/auth/token_refresh.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud_fixture.hpp"
#include "commands/vault_commands.hpp"
#include "helpers/vault_fixture.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kExpired = "Tu sesión cloud ha caducado. Inicia sesión de nuevo.";

class SessionRefreshTest : public CloudTest {
protected:
    // Signed in with an access token that expires within the refresh margin.
    void sign_in_expiring(const std::string& email = "ana@example.com") {
        create_account(email);
        standins->set_token_lifetime(10s);
        sign_in(email);
        // Tokens handed out from now on are fresh, so only the signed-in one needs renewing.
        standins->set_token_lifetime(3600s);
        standins->clear_requests();
    }
    CloudSession held() {
        auto vault = state->lock();
        return vault->session().value_or(CloudSession{});
    }
    bool has_session() {
        auto vault = state->lock();
        return vault->session().has_value();
    }
    void delay_refresh(std::chrono::milliseconds delay) {
        standins::FaultSpec fault;
        fault.method = "POST";
        fault.path = "/auth/v1/token";
        fault.query_contains = "grant_type=refresh_token";
        fault.delay = delay;
        standins->add_fault(fault);
    }
    void wait_for_refresh_request() {
        for (int i = 0; i < 500 && grant_requests("refresh_token") == 0; ++i) std::this_thread::sleep_for(10ms);
        ASSERT_EQ(grant_requests("refresh_token"), 1u);
    }
};

TEST_F(SessionRefreshTest, AFreshTokenIsUsedAsItIs) {
    create_account("ana@example.com");
    sign_in("ana@example.com");
    standins->clear_requests();
    auto token = with_session(*state);
    ASSERT_TRUE(token) << token.error();
    EXPECT_EQ(*token, held().access_token);
    EXPECT_EQ(grant_requests("refresh_token"), 0u);
}

TEST_F(SessionRefreshTest, TwoCommandsWithAnExpiringTokenMakeOneRefresh) {
    sign_in_expiring();
    const CloudSession before = held();
    // The refresh answers late, so the second caller finds it in flight.
    delay_refresh(1500ms);
    auto first = std::async(std::launch::async, [&] { return with_session(*state); });
    wait_for_refresh_request();
    // The second caller's token still works: it is not held up behind the renewal.
    auto b = with_session(*state);
    EXPECT_EQ(first.wait_for(0s), std::future_status::timeout) << "answered while the renewal was in flight";
    auto a = first.get();
    ASSERT_TRUE(a) << a.error();
    ASSERT_TRUE(b) << b.error();
    EXPECT_EQ(grant_requests("refresh_token"), 1u);
    EXPECT_EQ(*b, before.access_token);
    EXPECT_NE(*a, before.access_token);
    EXPECT_EQ(held().access_token, *a);
    EXPECT_NE(held().refresh_token, before.refresh_token);
    EXPECT_EQ(setting_in("vault-" + before.user_id + ".db", "cloud_refresh_token"), held().refresh_token);
    EXPECT_EQ(held().enc_salt, before.enc_salt);
    // Once it is in, every caller uses the renewed token.
    EXPECT_EQ(with_session(*state), *a);

    // A caller whose token no longer works joins the renewal in flight instead.
    {
        // A token that expired long ago ({"exp":1}).
        auto vault = state->lock();
        CloudSession expired = *vault->session();
        expired.access_token = "eyJhbGciOiJIUzI1NiJ9.eyJleHAiOjF9.c2ln";
        vault->set_session(expired);
    }
    standins->clear_faults();
    standins->clear_requests();
    delay_refresh(800ms);
    auto leading = std::async(std::launch::async, [&] { return with_session(*state); });
    wait_for_refresh_request();
    auto joined = with_session(*state);
    auto led = leading.get();
    ASSERT_TRUE(led && joined);
    EXPECT_EQ(*led, *joined);
    EXPECT_EQ(grant_requests("refresh_token"), 1u);
}

TEST_F(SessionRefreshTest, ARefreshAnsweredAfterSignOutChangesNothing) {
    sign_in_expiring();
    const CloudSession before = held();
    delay_refresh(1500ms);
    auto late = std::async(std::launch::async, [&] { return with_session(*state); });
    wait_for_refresh_request();
    sign_out(*state);
    auto outcome = late.get();

    EXPECT_FALSE(outcome);
    EXPECT_FALSE(has_session());
    for (const char* key : {"cloud_refresh_token", "cloud_user_id", "cloud_email", "cloud_enc_salt"}) {
        EXPECT_EQ(setting_in("vault.db", key), "") << key;
    }
    EXPECT_EQ(setting_in("vault-" + before.user_id + ".db", "cloud_email"), "ana@example.com")
        << "the account's stored session outlives a late refusal";
    auto vault = state->lock();
    EXPECT_EQ(vault->sync_status().state, SyncState::Idle);
}

TEST_F(SessionRefreshTest, ARefreshAnsweredAfterAnotherAccountSignedInKeepsThatAccount) {
    sign_in_expiring("ana@example.com");
    delay_refresh(1500ms);
    auto late = std::async(std::launch::async, [&] { return with_session(*state); });
    wait_for_refresh_request();
    // Bea's sign-in completes while ana's refresh is on its way (activation only: her grant and
    // key derivation would take longer than the delayed reply).
    const SignedInAccount bea_account{"bea-access", "bea-refresh", "bea-0001", "bea@example.com", kAccountSalt,
                                      test_key()};
    ASSERT_TRUE(activate_account_vault(*state, bea_account));
    const CloudSession bea = held();
    auto outcome = late.get();

    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), "Sesión perdida tras refresh") << "ana's command must not get bea's token";
    EXPECT_EQ(held(), bea);
    EXPECT_EQ(setting_in("vault-" + bea.user_id + ".db", "cloud_refresh_token"), bea.refresh_token);
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), bea.user_id);
}

TEST_F(SessionRefreshTest, ARefusedRefreshEndsTheSessionWhateverTheStatus) {
    struct Case {
        int status;
        const char* body;
    } cases[] = {
        {400, kInvalidGrant},
        {503, "<html>down</html>"},
    };
    for (const Case& c : cases) {
        sign_in_expiring("ana" + std::to_string(c.status) + "@example.com");
        const CloudSession before = held();
        standins->add_fault(refresh_refusal(c.status, c.body));

        auto token = with_session(*state);
        ASSERT_FALSE(token) << c.status;
        EXPECT_EQ(token.error(), kExpired) << c.status;
        EXPECT_FALSE(has_session());
        const std::string file = "vault-" + before.user_id + ".db";
        for (const char* key : {"cloud_refresh_token", "cloud_user_id", "cloud_email", "cloud_enc_salt"}) {
            EXPECT_EQ(setting_in(file, key), "") << key << " " << c.status;
        }
        auto vault = state->lock();
        EXPECT_EQ(vault->sync_status(),
                  (SyncStatus{SyncState::Error, std::nullopt, "Sesión caducada — vuelve a iniciar sesión"}));
        EXPECT_FALSE(vault->is_locked()) << "only the cloud session ends";
        auto log = vault->list_access_log(1);
        ASSERT_TRUE(log && !log->empty());
        EXPECT_EQ(log->front().event_type, "cloud_session_expired");
        standins->clear_faults();
    }
}

// A 2xx reply that cannot be read may carry a rotated token the device never saw: it is a lost
// reply, not a refusal, and the session stays for the next try.
TEST_F(SessionRefreshTest, AnUnreadableRenewalKeepsTheSession) {
    sign_in_expiring();
    const CloudSession before = held();
    standins->add_fault(refresh_refusal(200, R"({"access_token":"only"})"));
    auto token = with_session(*state);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), "Sin conexión. Comprueba tu internet e inténtalo de nuevo.");
    EXPECT_EQ(held(), before);
    EXPECT_EQ(setting_in("vault-" + before.user_id + ".db", "cloud_refresh_token"), before.refresh_token);
}

TEST_F(SessionRefreshTest, WithoutNetworkTheSessionStays) {
    sign_in_expiring();
    const CloudSession before = held();
    take_backend_offline();
    auto token = with_session(*state);
    ASSERT_FALSE(token);
    EXPECT_EQ(token.error(), "Sin conexión. Comprueba tu internet e inténtalo de nuevo.");
    EXPECT_EQ(held(), before);
    EXPECT_EQ(setting_in("vault-" + before.user_id + ".db", "cloud_refresh_token"), before.refresh_token);
}

TEST_F(SessionRefreshTest, ALockedOrSignedOutVaultIsNotRefreshed) {
    EXPECT_EQ(with_session(*state).error(), "No hay sesión cloud activa");
    EXPECT_TRUE(refresh_now(*state));
    sign_in_expiring();
    commands::vault_lock(*state);
    EXPECT_TRUE(refresh_now(*state));
    EXPECT_EQ(grant_requests("refresh_token"), 0u);
}

TEST_F(SessionRefreshTest, AVerifiedTokenIsWrittenBackOnlyToTheSessionItWasAskedFor) {
    create_account("ana@example.com");
    sign_in("ana@example.com");
    const CloudSession seen = held();
    EXPECT_TRUE(replace_access_token_if_current(*state, seen, "aal2-token"));
    EXPECT_EQ(held().access_token, "aal2-token");

    CloudSession other_account = seen;
    other_account.user_id = "someone-else";
    EXPECT_FALSE(replace_access_token_if_current(*state, other_account, "stray"));
    sign_out(*state);
    EXPECT_FALSE(replace_access_token_if_current(*state, seen, "late"));
    EXPECT_FALSE(has_session());
}

}  // namespace
}  // namespace tolvarium::testing
