// The periodic pass of testhosts on one account, its period shortened: changes travel between
// devices with no pass asked for, the passes go on period after period, and a locked vault sends
// nothing until it is opened again.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using View = std::map<std::string, std::string>;
using namespace std::chrono_literals;

constexpr auto kPeriod = 200ms;

// Whether the device shows `expected`, read without recording a failure: a pass of its own may
// move an entry from the live list to the trash between the two reads of view().
bool shows(const TestHostDevice& d, const View& expected) {
    ::testing::TestPartResultArray failures;
    View seen;
    {
        ::testing::ScopedFakeTestPartResultReporter quiet(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        seen = d.view();
    }
    return failures.size() == 0 && seen == expected;
}

class BackgroundSync : public DevicesOfOneAccount {
protected:
    // Requests that begin a pass: a listing, or the read of the account's revision stamp with
    // which an idle pass begins (and ends, when nothing changed).
    std::size_t listings() const {
        return standins->requests_to("GET", "/rest/v1/vault_entries").size() +
               standins->requests_to("GET", "/rest/v1/account_revisions").size();
    }
    static json status_of(const TestHostDevice& d) { return d.value_of("get_sync_status"); }

    // Read by every testhost once, when it starts.
    ScopedEnv period{"TOLVARIUM_TEST_SYNC_PERIOD_MS", std::to_string(kPeriod.count())};
};

TEST_F(BackgroundSync, ChangesReachTheOtherDevicePeriodAfterPeriodWithoutAPassAskedFor) {
    auto a = start_device("a");
    auto b = start_device("b");
    ASSERT_TRUE(a->ready() && b->ready());

    // Each step is a change on one device that only later passes of both devices can carry over,
    // so the last step needs passes that came after those of the first.
    struct Step {
        const char* what;
        std::function<void()> change;
        View expected;
    };
    const Step steps[] = {
        {"an addition on a", [&] { a->add("x", "1"); }, {{"x", "1"}}},
        {"an edit on a", [&] { a->edit("x", "2"); }, {{"x", "2"}}},
        {"an addition on b", [&] { b->add("y", "3"); }, {{"x", "2"}, {"y", "3"}}},
        {"a trash on b", [&] { b->trash("x"); }, {{"x", "2 (trash)"}, {"y", "3"}}},
        {"a restore on a", [&] { a->restore("x"); }, {{"x", "2"}, {"y", "3"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_TRUE(eventually([&] { return shows(*a, step.expected) && shows(*b, step.expected); }))
            << "a " << ::testing::PrintToString(a->view()) << ", b " << ::testing::PrintToString(b->view());
    }
    // Settled, so read with every check of view(): nothing blank or twice.
    EXPECT_EQ(a->view(), std::end(steps)[-1].expected);
    EXPECT_EQ(b->view(), std::end(steps)[-1].expected);

    for (const TestHostDevice* d : {a.get(), b.get()}) {
        SCOPED_TRACE(d->name);
        // Between passes, which a read can also meet running ("Syncing").
        json first;
        ASSERT_TRUE(eventually([&] { return (first = status_of(*d))["state"] == "Ok"; })) << first;
        EXPECT_EQ(first["error"], nullptr);
        ASSERT_TRUE(first["last_sync"].is_string()) << first;
        // A later cycle records a later time of its own.
        EXPECT_TRUE(eventually([&] {
            const json now = status_of(*d);
            return now["state"] == "Ok" && now["last_sync"].is_string() && now["last_sync"] != first["last_sync"];
        }));
    }
    EXPECT_EQ(remote_rows().size(), 2u) << "one remote row per entry";
}

TEST_F(BackgroundSync, ALockedVaultIsLeftAloneAndOpeningItStartsTheCyclesAgain) {
    auto a = start_device("a");
    ASSERT_TRUE(a->ready());
    ASSERT_TRUE(eventually([&] { return listings() >= 3; })) << "the cycles run while the vault is open";
    ASSERT_EQ(a->call("vault_lock"), ok(nullptr));
    std::this_thread::sleep_for(kPeriod);  // a cycle that copied its inputs just before the lock ends
    const json before = a->value_of("get_sync_status");

    standins->clear_requests();
    std::this_thread::sleep_for(6 * kPeriod);
    EXPECT_EQ(listings(), 0u);
    EXPECT_EQ(a->value_of("get_sync_status"), before) << "a skipped cycle leaves the status as it was";

    ASSERT_EQ(a->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));
    standins->clear_requests();  // without the unlock's own pass
    EXPECT_TRUE(eventually([&] { return listings() >= 2; }));
}

}  // namespace
}  // namespace tolvarium::testing
