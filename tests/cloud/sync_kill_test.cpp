// A testhost killed (SIGKILL) at a random point of a sync pass, over and over: each time its vault
// opens again (unlock, entries readable, database intact) and the next passes converge with a
// second device on the same account. The seed is printed; TOLVARIUM_KILL_SEED replays a run.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <thread>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using View = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

constexpr int kTries = 20;
// Every table request is held back a little, so that a pass lasts long enough for a kill to land
// between its requests as well as inside them.
constexpr std::chrono::milliseconds kRequestLag{40};

std::uint32_t kill_seed() {
    if (const char* given = std::getenv("TOLVARIUM_KILL_SEED"); given != nullptr && *given != '\0') {
        return static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10));
    }
    return std::random_device{}();
}

TEST_F(DevicesOfOneAccount, AKillAtAnyPointOfAPassLeavesAVaultThatOpensAndConverges) {
    const std::uint32_t seed = kill_seed();
    std::cout << "sync kill seed: " << seed << " (TOLVARIUM_KILL_SEED=" << seed << " replays it)\n";
    SCOPED_TRACE("TOLVARIUM_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    auto a = start_device("a");
    auto b = start_device("b");
    View expected;
    for (const std::string title : {"s0", "s1", "s2", "t0"}) {
        a->add(title, "seed");
        expected[title] = "seed";
    }
    a->sync();
    b->sync();

    standins::FaultSpec lag;
    lag.path = "/rest/v1/vault_entries";
    lag.delay = kRequestLag;
    standins->add_fault(lag);

    // The killed pass sends a listing, an insert and an update and downloads B's changes: about
    // three times a quiet pass (a listing alone), which is measured after every try.
    std::chrono::milliseconds quiet_pass{100};
    int cut_short = 0;  // kills that came before the pass answered
    for (int attempt = 0; attempt < kTries; ++attempt) {
        SCOPED_TRACE("try " + std::to_string(attempt));
        const std::string n = std::to_string(attempt);
        const std::string edited = "s" + std::to_string(attempt % 3);
        a->add("a" + n, "a");
        a->edit(edited, "a" + n);
        b->edit("t0", "b" + n);
        b->add("b" + n, "b");
        b->sync();
        expected["a" + n] = "a";
        expected[edited] = "a" + n;
        expected["t0"] = "b" + n;
        expected["b" + n] = "b";

        const auto kill_after =
            std::chrono::milliseconds(std::uniform_int_distribution<long>(0, 3 * quiet_pass.count())(random));
        SCOPED_TRACE("killed " + std::to_string(kill_after.count()) + " ms after trigger_sync");
        bool answered = false;
        std::thread pass([&] { answered = a->call("trigger_sync").contains("ok"); });
        std::this_thread::sleep_for(kill_after);
        a->host.kill_hard();
        pass.join();
        if (!answered) ++cut_short;

        EXPECT_EQ(count_rows(a->account_file(account_id),
                             "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"),
                  0);
        a->host.restart();
        ASSERT_TRUE(a->ready()) << a->host.ready_line();
        // The unlock ends with a pass of its own.
        ASSERT_EQ(a->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));
        EXPECT_FALSE(a->value_of("get_entries").empty());

        const auto started = Clock::now();
        a->sync();
        quiet_pass = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
        b->sync();
        EXPECT_EQ(a->view(), expected);
        EXPECT_EQ(b->view(), expected);
        EXPECT_EQ(remote_rows().size(), expected.size()) << "one remote row per entry";
        if (HasFailure()) break;
    }
    std::cout << cut_short << " of " << kTries << " kills came before the pass answered\n";
    // The kills are spread over the pass; were none inside it, nothing above would be shown.
    EXPECT_GT(cut_short, 0);
}

}  // namespace
}  // namespace tolvarium::testing
