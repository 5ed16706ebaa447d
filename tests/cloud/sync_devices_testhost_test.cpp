// Two devices of one account, each a testhost with its own data folder, driven only through their
// commands against the stand-ins: edits, additions, trash, restore and purge on both in several
// orders converge, with nothing lost, duplicated, blanked or brought back.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using View = std::map<std::string, std::string>;

enum class Op { Add, Edit, Trash, Restore, Purge, EmptyTrash, Sync };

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
    View expected_b;
};

class SyncBetweenDevices : public DevicesOfOneAccount {
protected:
    void SetUp() override {
        DevicesOfOneAccount::SetUp();
        if (HasFatalFailure()) return;
        a = start_device("a");
        b = start_device("b");
        ASSERT_TRUE(a->ready() && b->ready());
    }

    TestHostDevice& device(char which) { return which == 'a' ? *a : *b; }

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
        // The deletion carries no content: each device keeps its own last version in the trash.
        {"edit on a, later trash on b", {{'a', Edit, "e", "pw-a"}, {'b', Trash}}, 'a', 2,
         {{"e", "pw-a (trash)"}}, {{"e", "pw (trash)"}}},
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
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // The scenario's entries carry its own prefix, so earlier scenarios stay on both devices
        // and every closing round also shows that they remain settled.
        const std::string prefix = "s" + std::to_string(&s - scenarios) + "-";
        a->add(prefix + "e", "pw");
        a->sync();
        b->sync();
        ASSERT_EQ(scenario_view(*b, prefix), (View{{"e", "pw"}}));

        for (const Step& step : s.steps) run(prefix, step);
        TestHostDevice& first = device(s.first);
        TestHostDevice& second = device(s.first == 'a' ? 'b' : 'a');
        for (int round = 0; round < s.rounds; ++round) {
            first.sync();
            second.sync();
        }
        EXPECT_EQ(scenario_view(*a, prefix), s.expected_a);
        EXPECT_EQ(scenario_view(*b, prefix), s.expected_b);

        // Settled: one more pass on each changes nothing and sends nothing again.
        EXPECT_PRED1(quiet, first.sync());
        EXPECT_PRED1(quiet, second.sync());
        EXPECT_EQ(scenario_view(*a, prefix), s.expected_a);
        EXPECT_EQ(scenario_view(*b, prefix), s.expected_b);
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
