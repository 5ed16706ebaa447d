// The sync status as each runner writes it, seen while its pass waits for a held-back listing and
// after the listing is refused: the on-demand and periodic runners show "Syncing" with the last
// good time kept and keep that time on failure; the sign-in pass writes nothing before its pass
// and clears the time on failure.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <thread>

#include "cloud/sync/revision_gate.hpp"
#include "cloud/sync/sync_runners.hpp"
#include "cloud_fixture.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRefused = "Error del servidor: No se pudieron obtener entradas cloud (HTTP 401 Unauthorized)";

class SyncStatusOfRunners : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        create_account("status@example.com");
        sign_in("status@example.com");
    }
    // As get_sync_status answers it, which also reads well in a failure.
    nlohmann::ordered_json status() { return to_json(get_sync_status(*state)); }
    std::size_t listings() const { return standins->requests_to("GET", "/rest/v1/vault_entries").size(); }
};

TEST_F(SyncStatusOfRunners, EachRunnerWritesTheStatusOfItsOwnKind) {
    struct Runner {
        const char* name;
        std::function<void(SharedVault&)> run;
        bool shows_syncing;       // writes "Syncing" (keeping last_sync) before its pass
        bool keeps_last_on_error;
    };
    const Runner runners[] = {
        {"trigger_sync", [](SharedVault& s) { (void)trigger_sync(s); }, true, true},
        {"background cycle", [](SharedVault& s) { background_sync_cycle(s); }, true, true},
        {"do_sync",
         [](SharedVault& s) {
             const CloudSession session = *s.lock()->session();
             do_sync(s, HttpBackendApi::from_environment(), session.access_token, session.user_id);
         },
         false, false},
    };
    for (const Runner& r : runners) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(trigger_sync(*state));
        const std::optional<std::string> last = get_sync_status(*state).last_sync;
        ASSERT_TRUE(last);
        const SyncStatus before{SyncState::Error, last, "an earlier failure"};
        state->lock()->set_sync_status(before);

        standins::FaultSpec refused;
        refused.method = "GET";
        refused.path = "/rest/v1/vault_entries";
        refused.status = 401;
        refused.body = R"({"message":"no"})";
        refused.delay = 600ms;
        refused.times = 1;
        const int fault = standins->add_fault(refused);
        // Nothing changed since the pass above, which a gated runner would see and list nothing.
        forget_sync_revisions(*state->lock());
        const std::size_t sent = listings();
        auto running = std::async(std::launch::async, [&] { r.run(*state); });
        // The listing is in, held back: the pass has begun and not ended.
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (listings() == sent && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        ASSERT_GT(listings(), sent);
        EXPECT_EQ(status(), to_json(r.shows_syncing ? SyncStatus{SyncState::Syncing, last, std::nullopt} : before));

        running.get();
        standins->remove_fault(fault);
        EXPECT_EQ(status(), to_json(SyncStatus{SyncState::Error, r.keeps_last_on_error ? last : std::nullopt, kRefused}));
    }
}

}  // namespace
}  // namespace tolvarium::testing
