// The sync pass's decisions, read off the plan for small snapshots and listings held in memory:
// no backend, no vault file. Each case names the rule it holds the plan to.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

#include "cloud/sync/sync_plan.hpp"

namespace tolvarium::testing {
namespace {

// Client times, earliest first; "bad" is SQLite's own form without an offset, which is no valid time.
const std::map<std::string, std::string> kTimes = {
    {"t1", "2026-03-01T10:00:00.000000+00:00"},
    {"t2", "2026-03-01T11:00:00.000000+00:00"},
    {"t3", "2026-03-01T12:00:00.000000+00:00"},
    {"bad", "2026-03-01 13:00:00"},
};

std::string at(const std::string& label) { return kTimes.at(label); }

std::string label_of(const std::string& time) {
    for (const auto& [label, text] : kTimes) {
        if (text == time) return label;
    }
    return time;
}

enum Trash { Live, Trashed };

// Local entry #id; no cloud id when `cloud_id` is empty.
Entry local(std::int64_t id, const std::string& cloud_id, const std::string& time, Trash trash = Live) {
    Entry e;
    e.id = id;
    if (!cloud_id.empty()) e.cloud_id = cloud_id;
    e.client_updated_at = at(time);
    e.is_deleted = trash == Trashed;
    return e;
}

// Remote row; no client time when `time` is empty.
CloudEntry row(const std::string& id, const std::string& time, Trash trash = Live) {
    CloudEntry r;
    r.id = id;
    if (!time.empty()) r.client_updated_at = at(time);
    r.is_deleted = trash == Trashed;
    return r;
}

std::string describe(const SyncStep& s) {
    const std::string on = s.local ? " #" + std::to_string(s.local->id) : "";
    const std::string when = s.stamp ? " if " + label_of(*s.stamp) : "";
    const std::string keeping = s.keeps_losing_password ? " keeping the losing password" : "";
    switch (s.kind) {
        case SyncStepKind::ForgetPurge: return "forget purge " + s.cloud_id;
        case SyncStepKind::Insert: return "insert " + s.row->id + (s.forgets_purge ? " forgetting its purge" : "");
        case SyncStepKind::ApplyRemote: return "apply " + s.row->id + " over" + on + when + keeping;
        case SyncStepKind::TakeDeletion: return "take deletion " + s.row->id + " into" + on + when;
        case SyncStepKind::ForgetCloudId: return "forget cloud id" + on + when;
        case SyncStepKind::SoftDelete: return "soft delete " + s.cloud_id + " of" + on + when;
        case SyncStepKind::Patch: return "patch " + s.cloud_id + " from" + on + when + keeping;
        case SyncStepKind::Post: return "post" + on + " as " + (s.cloud_id.empty() ? "new" : s.cloud_id) + when;
        case SyncStepKind::FlagPurged: return "flag purged " + s.cloud_id + " at " + label_of(s.purge_time);
    }
    return "?";
}

std::vector<std::string> describe(const SyncPlan& plan) {
    std::vector<std::string> lines;
    const std::pair<const char*, const std::vector<SyncStep>*> phases[] = {
        {"before: ", &plan.before}, {"down: ", &plan.download}, {"up: ", &plan.upload}, {"purges: ", &plan.purges}};
    for (const auto& [phase, steps] : phases) {
        for (const SyncStep& s : *steps) lines.push_back(phase + describe(s));
    }
    return lines;
}

struct Context {
    std::vector<std::pair<std::string, std::string>> purges;  // cloud id, purge time label
    std::vector<std::string> gone;
    std::vector<std::int64_t> unknown;
    bool rekeying = false;
    std::vector<std::string> sealed_rows;       // rows that do not open under the pass's key
    std::vector<std::int64_t> unreadable;       // entries that do not open under the pass's key
    std::vector<std::int64_t> scope;            // entry ids; empty: the whole pass
    std::vector<std::string> scope_cloud_ids;   // the rows the scoped pass read by id
};

struct Case {
    const char* rule;
    std::vector<Entry> snapshot;
    std::vector<CloudEntry> remote;
    Context context;
    std::vector<std::string> expected;
};

std::vector<std::string> plan_of(const Case& c) {
    PassScope scope{{c.context.scope.begin(), c.context.scope.end()}, c.context.scope_cloud_ids};
    PassContext context{.scope = c.context.scope.empty() ? nullptr : &scope,
                        .gone = {c.context.gone.begin(), c.context.gone.end()},
                        .unknown = {c.context.unknown.begin(), c.context.unknown.end()},
                        .unreadable = {c.context.unreadable.begin(), c.context.unreadable.end()},
                        .rekeying = c.context.rekeying};
    for (const auto& [cloud_id, time] : c.context.purges) context.purge_records.emplace_back(cloud_id, at(time));
    context.row_opens = [&](const CloudEntry& r) {
        EXPECT_TRUE(c.context.rekeying) << "asked whether a row opens outside re-keying";
        return std::find(c.context.sealed_rows.begin(), c.context.sealed_rows.end(), r.id) == c.context.sealed_rows.end();
    };
    return describe(plan_sync_pass(c.snapshot, c.remote, context));
}

TEST(SyncPlan, DecidesEachEntryAndRowByItsRule) {
    const Case cases[] = {
        // Nothing on either side.
        {"an empty vault and account plan nothing", {}, {}, {}, {}},

        // The later client time wins.
        {"a later remote row is applied over the entry, which is not sent back",
         {local(1, "c1", "t1")}, {row("c1", "t2")}, {}, {"down: apply c1 over #1 if t1"}},
        {"a tie keeps the local version and sends nothing",
         {local(1, "c1", "t2")}, {row("c1", "t2")}, {}, {}},
        {"a later local entry is sent over its row",
         {local(1, "c1", "t2")}, {row("c1", "t1")}, {}, {"up: patch c1 from #1 if t2"}},
        {"a live row without a client time never replaces the entry, which is sent over it",
         {local(1, "c1", "t1")}, {row("c1", "")}, {}, {"up: patch c1 from #1 if t1"}},
        {"a valid remote time beats a local time without an offset, and the entry is not sent",
         {local(1, "c1", "bad")}, {row("c1", "t1")}, {}, {"down: apply c1 over #1 if bad"}},
        {"a later remote deletion trashes the entry with the deletion's content, not sent back",
         {local(1, "c1", "t1")}, {row("c1", "t2", Trashed)}, {}, {"down: take deletion c1 into #1 if t1"}},
        {"an earlier remote deletion loses: the live entry goes up over it",
         {local(1, "c1", "t2")}, {row("c1", "t1", Trashed)}, {}, {"up: patch c1 from #1 if t2"}},
        {"a later live row restores a trashed entry",
         {local(1, "c1", "t1", Trashed)}, {row("c1", "t2")}, {}, {"down: apply c1 over #1 if t1"}},
        {"a later deletion of a trashed entry brings the deletion's content",
         {local(1, "c1", "t1", Trashed)}, {row("c1", "t2", Trashed)}, {}, {"down: take deletion c1 into #1 if t1"}},

        // Rows without an entry here.
        {"a live row no entry carries is brought in", {}, {row("c1", "t1")}, {}, {"down: insert c1"}},
        {"a deleted row no entry carries is never brought in", {}, {row("c1", "t1", Trashed)}, {}, {}},

        // Trashed entries.
        {"a trashed entry without a cloud id is never sent", {local(1, "", "t1", Trashed)}, {}, {}, {}},
        {"a trashed entry flags its live row deleted",
         {local(1, "c1", "t2", Trashed)}, {row("c1", "t1")}, {}, {"up: soft delete c1 of #1 if t2"}},
        {"a trashed entry whose row is already deleted, and not older, is not sent again",
         {local(1, "c1", "t1", Trashed)}, {row("c1", "t1", Trashed)}, {}, {}},
        {"a trashed entry later than its row's deletion sends its own",
         {local(1, "c1", "t2", Trashed)}, {row("c1", "t1", Trashed)}, {}, {"up: soft delete c1 of #1 if t2"}},
        {"a trashed entry whose row is gone forgets its cloud id",
         {local(1, "c1", "t1", Trashed)}, {}, {.gone = {"c1"}}, {"up: forget cloud id #1 if t1"}},

        // New rows.
        {"a live entry without a cloud id is posted under a fresh id",
         {local(1, "", "t1")}, {}, {}, {"up: post #1 as new if t1"}},
        {"a live entry whose row is gone is posted again under the id it has",
         {local(1, "c1", "t1")}, {}, {.gone = {"c1"}}, {"up: post #1 as c1 if t1"}},
        {"a live entry whose row was not listed nor found gone is sent as an update",
         {local(1, "c1", "t1")}, {}, {}, {"up: patch c1 from #1 if t1"}},
        {"an entry whose row could not be asked for is left alone",
         {local(1, "c1", "t1"), local(2, "", "t1")}, {}, {.unknown = {1}}, {"up: post #2 as new if t1"}},

        // Purge records (a purged entry's row id and purge time).
        {"the purge record of an entry still here goes, and the entry syncs as any other",
         {local(1, "c1", "t2")}, {row("c1", "t1")}, {.purges = {{"c1", "t1"}}},
         {"before: forget purge c1", "up: patch c1 from #1 if t2"}},
        {"a purged entry's live row, not changed since the purge, is kept away and flagged deleted",
         {}, {row("c1", "t1")}, {.purges = {{"c1", "t2"}}}, {"purges: flag purged c1 at t2"}},
        {"a purged entry's row changed after the purge comes back and its record goes",
         {}, {row("c1", "t3")}, {.purges = {{"c1", "t2"}}}, {"down: insert c1 forgetting its purge"}},
        {"a purged entry's row already deleted is left as it is",
         {}, {row("c1", "t1", Trashed)}, {.purges = {{"c1", "t2"}}}, {}},
        {"a purge record whose row the account no longer holds goes",
         {}, {}, {.purges = {{"c1", "t2"}}}, {"purges: forget purge c1"}},

        // Re-keying: the copy that opens replaces the one that does not, whatever the times.
        {"re-keying: a later remote row sealed under another key is replaced by the entry",
         {local(1, "c1", "t1")}, {row("c1", "t2")}, {.rekeying = true, .sealed_rows = {"c1"}},
         {"up: patch c1 from #1 if t1"}},
        {"re-keying: an entry that does not open is not replaced by a row that opens, nor sent",
         {local(1, "c1", "t2")}, {row("c1", "t1")}, {.rekeying = true, .unreadable = {1}}, {}},

        // Entries that do not open under the pass's key are left out of the pass.
        {"an unreadable entry is not overwritten by a later row",
         {local(1, "c1", "t1")}, {row("c1", "t2")}, {.unreadable = {1}}, {}},
        {"an unreadable entry does not take a later deletion",
         {local(1, "c1", "t1")}, {row("c1", "t2", Trashed)}, {.unreadable = {1}}, {}},
        {"an unreadable entry is not sent over an earlier row",
         {local(1, "c1", "t2")}, {row("c1", "t1")}, {.unreadable = {1}}, {}},
        {"an unreadable entry without a cloud id is not posted, the others are",
         {local(1, "", "t1"), local(2, "", "t1")}, {}, {.unreadable = {1}}, {"up: post #2 as new if t1"}},
        {"an unreadable entry whose row is gone is not posted again nor forgotten",
         {local(1, "c1", "t1")}, {}, {.gone = {"c1"}, .unreadable = {1}}, {}},
        {"a trashed unreadable entry does not flag its row",
         {local(1, "c1", "t2", Trashed)}, {row("c1", "t1")}, {.unreadable = {1}}, {}},
        {"re-keying: when both open the later row wins and the entry's password is kept",
         {local(1, "c1", "t1")}, {row("c1", "t2")}, {.rekeying = true},
         {"down: apply c1 over #1 if t1 keeping the losing password"}},
        {"re-keying: when both open the later entry wins and the row's password is kept",
         {local(1, "c1", "t2")}, {row("c1", "t1")}, {.rekeying = true},
         {"up: patch c1 from #1 if t2 keeping the losing password"}},
        {"re-keying: a trashed entry flags its row, sealed or not, as ever",
         {local(1, "c1", "t2", Trashed)}, {row("c1", "t1")}, {.rekeying = true, .sealed_rows = {"c1"}},
         {"up: soft delete c1 of #1 if t2"}},

        // A scoped pass.
        {"a scoped pass decides on the scope's entries alone",
         {local(1, "c1", "t2"), local(2, "c2", "t2"), local(3, "", "t1")}, {row("c1", "t1")},
         {.scope = {1}, .scope_cloud_ids = {"c1"}}, {"up: patch c1 from #1 if t2"}},
        {"a scoped pass still counts an entry out of scope as here for purge records",
         {local(2, "c2", "t1")}, {}, {.purges = {{"c2", "t1"}}, .scope = {1}}, {"before: forget purge c2"}},

        // Order and matching.
        {"rows are decided in listing order, entries in snapshot order",
         {local(1, "", "t1"), local(2, "c2", "t3"), local(3, "c3", "t1")},
         {row("c4", "t1"), row("c3", "t2"), row("c2", "t1")}, {},
         {"down: insert c4", "down: apply c3 over #3 if t1", "up: post #1 as new if t1", "up: patch c2 from #2 if t3"}},
        {"of two entries with one cloud id, the row is matched with the later",
         {local(1, "c1", "t1"), local(2, "c1", "t1")}, {row("c1", "t2")}, {},
         {"down: apply c1 over #2 if t1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plan_of(c), c.expected) << c.rule;
    }
}

TEST(SyncPlan, AsksForTheRowsTheListingDidNotAnswerBeforeDeciding) {
    using Asked = std::vector<std::pair<std::string, std::int64_t>>;
    const struct {
        const char* rule;
        std::vector<Entry> snapshot;
        std::vector<CloudEntry> remote;
        std::vector<std::int64_t> scope;
        std::vector<std::string> scope_cloud_ids;
        Asked ask;
        std::vector<std::string> gone;
    } cases[] = {
        {"an entry whose row was not listed is asked for alone; listed rows and new entries are not",
         {local(1, "c1", "t1"), local(2, "c2", "t1"), local(3, "", "t1")}, {row("c2", "t1")}, {}, {}, {{"c1", 1}}, {}},
        {"one cloud id is asked for once, for the later entry carrying it",
         {local(1, "c1", "t1"), local(2, "c1", "t1")}, {}, {}, {}, {{"c1", 2}}, {}},
        {"a scoped pass's rows were read by id: one not answered is gone, not asked again",
         {local(1, "c1", "t1"), local(2, "c2", "t1")}, {row("c2", "t1")}, {1, 2}, {"c1", "c2"}, {}, {"c1"}},
        {"a scoped pass asks for nothing out of its scope",
         {local(1, "c1", "t1"), local(2, "c2", "t1")}, {}, {2}, {}, {{"c2", 2}}, {}},
    };
    for (const auto& c : cases) {
        PassScope scope{{c.scope.begin(), c.scope.end()}, c.scope_cloud_ids};
        const Rechecks rechecks = plan_rechecks(c.snapshot, c.remote, c.scope.empty() ? nullptr : &scope);
        EXPECT_EQ(rechecks.ask, c.ask) << c.rule;
        EXPECT_EQ(rechecks.gone, (std::unordered_set<std::string>(c.gone.begin(), c.gone.end()))) << c.rule;
    }
}

}  // namespace
}  // namespace tolvarium::testing
