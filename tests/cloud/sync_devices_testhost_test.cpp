// Two devices of one account, each a testhost with its own data folder, driven only through their
// commands against the stand-ins: edits, additions, trash, restore and purge on both in several
// orders converge, with nothing lost, duplicated, blanked or brought back; so do listings that
// the backend pages or that change while they are read, and a device whose clock is behind.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using View = std::map<std::string, std::string>;

// SyncWhileOtherAdds: the device syncs while, between two pages of its listing, the other device
// adds entries "n1" and "n2" and syncs them. SyncWhilePurging: the device syncs while, during its
// first upload, it trashes and purges `title` itself.
enum class Op { Add, Edit, Trash, Restore, Purge, EmptyTrash, Sync, SyncWhileOtherAdds, SyncWhilePurging };

struct Step {
    char device;  // 'a' or 'b'
    Op op;
    std::string title = "e";
    std::string value = "";
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    char first;      // the device that syncs first in each closing round
    int rounds;      // closing rounds (a pass on each device) after which both must agree
    View expected_a;  // title -> password, "password (trash)" for a trashed entry
    View expected_b;  // ... of the second device
    char second = 'b';  // 'c': the second device is the one whose clock is 10 minutes behind
    long long page_cap = 0;  // rows per listing reply for the scenario's steps and rounds; 0: the default
};

constexpr std::chrono::minutes kClockBehind{10};

class SyncBetweenDevices : public DevicesOfOneAccount {
protected:
    void SetUp() override {
        DevicesOfOneAccount::SetUp();
        if (HasFatalFailure()) return;
        a = start_device("a");
        b = start_device("b");
        {
            const ScopedEnv behind{"TOLVARIUM_TEST_CLOCK_SKEW_MS",
                                   std::to_string(-std::chrono::milliseconds(kClockBehind).count())};
            c = start_device("c");
        }
        ASSERT_TRUE(a->ready() && b->ready() && c->ready());
    }

    TestHostDevice& device(char which) { return which == 'a' ? *a : which == 'b' ? *b : *c; }
    TestHostDevice& other_than(const TestHostDevice& d) { return &d == a.get() ? *second : *a; }

    // The listing's later pages come after a pause, long enough for the other device's pass.
    void sync_while_other_adds(TestHostDevice& d, const std::string& prefix) {
        standins::FaultSpec later_pages;
        later_pages.method = "GET";
        later_pages.path = "/rest/v1/vault_entries";
        later_pages.query_contains = "id=gt.";
        later_pages.delay = std::chrono::milliseconds(3000);
        later_pages.times = 1;
        const int fault = standins->add_fault(later_pages);
        std::thread pass([&] { d.sync(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        standins->remove_fault(fault);  // the paused page stays paused; the other device is not
        TestHostDevice& o = other_than(d);
        o.add(prefix + "n1", "1");
        o.add(prefix + "n2", "2");
        o.sync();
        pass.join();
    }

    // The first upload of the pass waits; meanwhile the entry goes to the trash and is purged.
    void sync_while_purging(TestHostDevice& d, const std::string& title) {
        standins::FaultSpec first_upload;
        first_upload.method = "POST";
        first_upload.path = "/rest/v1/vault_entries";
        first_upload.delay = std::chrono::milliseconds(2000);
        first_upload.times = 1;
        standins->add_fault(first_upload);
        std::thread pass([&] { d.sync(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        d.trash(title);
        d.purge(title);
        pass.join();
    }

    void run(const std::string& prefix, const Step& step) {
        TestHostDevice& d = device(step.device);
        const std::string title = prefix + step.title;
        switch (step.op) {
            case Op::Add: d.add(title, step.value); break;
            case Op::Edit: d.edit(title, step.value); break;
            case Op::Trash: d.trash(title); break;
            case Op::Restore: d.restore(title); break;
            case Op::Purge: d.purge(title); break;
            case Op::EmptyTrash: d.value_of("empty_trash"); break;
            case Op::Sync: d.sync(); break;
            case Op::SyncWhileOtherAdds: sync_while_other_adds(d, prefix); break;
            case Op::SyncWhilePurging: sync_while_purging(d, title); break;
        }
    }

    // The device's entries of one scenario, named without the scenario's prefix.
    static View scenario_view(const TestHostDevice& d, const std::string& prefix) {
        View out;
        for (const auto& [title, value] : d.view()) {
            if (title.starts_with(prefix)) out[title.substr(prefix.size())] = value;
        }
        return out;
    }

    std::unique_ptr<TestHostDevice> a;
    std::unique_ptr<TestHostDevice> b;
    std::unique_ptr<TestHostDevice> c;
    TestHostDevice* second = nullptr;  // the scenario's second device
};

bool quiet(const json& counts) {
    return counts == json{{"uploaded", 0}, {"downloaded", 0}, {"deleted", 0}, {"errors", 0}};
}

TEST_F(SyncBetweenDevices, ChangesOnBothDevicesConvergeInAnyOrder) {
    using enum Op;
    // Each scenario starts from one entry "e" (password "pw") that both devices hold.
    const Scenario scenarios[] = {
        {"edit on a", {{'a', Edit, "e", "pw-a"}}, 'a', 1, {{"e", "pw-a"}}, {{"e", "pw-a"}}},
        {"edit on a, later edit on b, a syncs first",
         {{'a', Edit, "e", "pw-a"}, {'b', Edit, "e", "pw-b"}}, 'a', 2, {{"e", "pw-b"}}, {{"e", "pw-b"}}},
        {"edit on b, later edit on a, a syncs first",
         {{'b', Edit, "e", "pw-b"}, {'a', Edit, "e", "pw-a"}}, 'a', 1, {{"e", "pw-a"}}, {{"e", "pw-a"}}},
        {"additions on both",
         {{'a', Add, "x", "1"}, {'b', Add, "y", "2"}}, 'b', 2,
         {{"e", "pw"}, {"x", "1"}, {"y", "2"}}, {{"e", "pw"}, {"x", "1"}, {"y", "2"}}},
        {"trash on a", {{'a', Trash}}, 'a', 1, {{"e", "pw (trash)"}}, {{"e", "pw (trash)"}}},
        {"trash on a reaches b, then restore on b, b syncs first",
         {{'a', Trash}, {'a', Sync}, {'b', Sync}, {'b', Restore}}, 'b', 1, {{"e", "pw"}}, {{"e", "pw"}}},
        {"trash on a reaches b, then restore on b, a syncs first",
         {{'a', Trash}, {'a', Sync}, {'b', Sync}, {'b', Restore}}, 'a', 2, {{"e", "pw"}}, {{"e", "pw"}}},
        {"trash on b, later edit on a", {{'b', Trash}, {'a', Edit, "e", "pw-a"}}, 'b', 2,
         {{"e", "pw-a"}}, {{"e", "pw-a"}}},
        // The later action wins whole: b trashed the version it had, and that is what both keep.
        {"edit on a, later trash on b", {{'a', Edit, "e", "pw-a"}, {'b', Trash}}, 'a', 2,
         {{"e", "pw (trash)"}}, {{"e", "pw (trash)"}}},
        {"trash on both", {{'a', Trash}, {'b', Trash}}, 'b', 1, {{"e", "pw (trash)"}}, {{"e", "pw (trash)"}}},
        {"trash and purge on a before any pass", {{'a', Trash}, {'a', Purge}}, 'a', 1, {}, {{"e", "pw (trash)"}}},
        {"trash and purge on a, b syncs first", {{'a', Trash}, {'a', Purge}}, 'b', 2, {}, {{"e", "pw (trash)"}}},
        {"trash and purge on a, then a later edit on b",
         {{'a', Trash}, {'a', Purge}, {'b', Edit, "e", "pw-b"}}, 'a', 2, {{"e", "pw-b"}}, {{"e", "pw-b"}}},
        {"edit on b reaches the backend, later trash and purge on a",
         {{'b', Edit, "e", "pw-b"}, {'b', Sync}, {'a', Trash}, {'a', Purge}}, 'a', 1, {}, {{"e", "pw-b (trash)"}}},
        {"trash on a synced, purge on a, trash on b",
         {{'a', Trash}, {'a', Sync}, {'a', Purge}, {'b', Trash}}, 'b', 1, {}, {{"e", "pw (trash)"}}},
        {"two trashed on a, the trash emptied",
         {{'a', Add, "f", "pf"}, {'a', Sync}, {'b', Sync}, {'a', Trash}, {'a', Trash, "f"}, {'a', EmptyTrash}}, 'a', 1,
         {}, {{"e", "pw (trash)"}, {"f", "pf (trash)"}}},
        {"an addition trashed before any pass stays on its device",
         {{'a', Add, "x", "1"}, {'a', Trash, "x"}}, 'a', 1, {{"e", "pw"}, {"x", "1 (trash)"}}, {{"e", "pw"}}},
        {"restore on both, later edit on a, b syncs first",
         {{'b', Trash}, {'b', Sync}, {'a', Sync}, {'a', Restore}, {'b', Restore}, {'a', Edit, "e", "pw-a"}}, 'b', 2,
         {{"e", "pw-a"}}, {{"e", "pw-a"}}},
        {"rows added by b between two pages of a's listing",
         {{'a', Add, "x", "1"}, {'a', SyncWhileOtherAdds}}, 'a', 2,
         {{"e", "pw"}, {"x", "1"}, {"n1", "1"}, {"n2", "2"}}, {{"e", "pw"}, {"x", "1"}, {"n1", "1"}, {"n2", "2"}},
         'b', 2},
        {"a listing capped below its page size, an edit on b reaches the backend",
         {{'b', Edit, "e", "pw-b"}, {'b', Sync}}, 'a', 2, {{"e", "pw-b"}}, {{"e", "pw-b"}}, 'b', 3},
        {"an edit on the device whose clock is behind", {{'c', Edit, "e", "pw-c"}}, 'c', 1,
         {{"e", "pw-c"}}, {{"e", "pw-c"}}, 'c'},
        {"an edit on a, then a later edit on the device whose clock is behind",
         {{'a', Edit, "e", "pw-a"}, {'a', Sync}, {'c', Sync}, {'c', Edit, "e", "pw-c"}}, 'a', 2,
         {{"e", "pw-c"}}, {{"e", "pw-c"}}, 'c'},
        {"purge on a against a restore on b that a had not seen",
         {{'a', Trash}, {'a', Sync}, {'b', Sync}, {'b', Restore}, {'a', Purge}}, 'a', 2, {}, {{"e", "pw (trash)"}}},
        {"purge on a while its pass uploads",
         {{'a', Add, "x", "1"}, {'a', Add, "y", "2"}, {'a', SyncWhilePurging, "y"}}, 'a', 2,
         {{"e", "pw"}, {"x", "1"}}, {{"e", "pw"}, {"x", "1"}}},
        {"edit then trash on a, restore on b",
         {{'a', Edit, "e", "pw-a"}, {'a', Trash}, {'a', Sync}, {'b', Sync}, {'b', Restore}}, 'b', 2,
         {{"e", "pw-a"}}, {{"e", "pw-a"}}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // The scenario's entries carry its own prefix, so earlier scenarios stay on both devices
        // and every closing round also shows that they remain settled.
        const std::string prefix = "s" + std::to_string(&s - scenarios) + "-";
        second = &device(s.second);
        a->add(prefix + "e", "pw");
        a->sync();
        second->sync();
        ASSERT_EQ(scenario_view(*second, prefix), (View{{"e", "pw"}}));

        if (s.page_cap > 0) {
            ASSERT_EQ(standins->configure({{"max_rows", s.page_cap}}), "");
        }
        for (const Step& step : s.steps) run(prefix, step);
        TestHostDevice& first = device(s.first);
        TestHostDevice& other = other_than(first);
        for (int round = 0; round < s.rounds; ++round) {
            first.sync();
            other.sync();
        }
        EXPECT_EQ(scenario_view(*a, prefix), s.expected_a);
        EXPECT_EQ(scenario_view(*second, prefix), s.expected_b);

        // Settled: one more pass on each changes nothing and sends nothing again.
        EXPECT_PRED1(quiet, first.sync());
        EXPECT_PRED1(quiet, other.sync());
        EXPECT_EQ(scenario_view(*a, prefix), s.expected_a);
        EXPECT_EQ(scenario_view(*second, prefix), s.expected_b);
        ASSERT_EQ(standins->configure({{"max_rows", 1000}}), "");
    }

    // One remote row per entry that ever reached the backend: nothing was posted twice.
    std::map<std::string, int> rows_per_cloud_id;
    for (const json& row : remote_rows()) ++rows_per_cloud_id[row["id"].get<std::string>()];
    for (const char* list : {"get_entries", "get_trash"}) {
        for (const json& entry : a->value_of(list)) {
            if (!entry["cloud_id"].is_string()) continue;
            EXPECT_EQ(rows_per_cloud_id[entry["cloud_id"]], 1) << entry["title"];
        }
    }
    std::size_t live_remote = 0;
    for (const json& row : remote_rows()) live_remote += row["is_deleted"].get<bool>() ? 0 : 1;
    EXPECT_EQ(live_remote, a->value_of("get_entries").size());
    EXPECT_EQ(live_remote, b->value_of("get_entries").size());
}

}  // namespace
}  // namespace tolvarium::testing
