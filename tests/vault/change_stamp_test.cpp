// The client time of a local change: never earlier than one tick past the version it replaced,
// whatever this device's clock says, for every kind of change; the purge record included.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "store_fixture.hpp"
#include "support/rfc3339.hpp"
#include "vault/change_stamp.hpp"
#include "vault/sync_statements.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

TEST(ChangeStamp, IsNowOrOneMicrosecondPastThePreviousStampWhicheverIsLater) {
    const std::string now = "2026-01-01T12:00:00+00:00";
    struct Case {
        const char* name;
        std::optional<std::string_view> previous;
        std::string expected;
    };
    const Case cases[] = {
        {"previous in the past", "2025-12-31T12:00:00+00:00", now},
        {"previous ten minutes ahead", "2026-01-01T12:10:00+00:00", "2026-01-01T12:10:00.000001+00:00"},
        {"previous equal to now", now, "2026-01-01T12:00:00.000001+00:00"},
        {"previous with nanoseconds", "2026-01-01T12:10:00.123456789Z", "2026-01-01T12:10:00.123457789+00:00"},
        {"previous in SQLite's form (no offset)", "2026-01-01 12:10:00", now},
        {"no previous", std::nullopt, now},
    };
    for (const Case& c : cases) EXPECT_EQ(stamp_after(c.previous, now), c.expected) << c.name;
}

class ChangeStampOfEntries : public StoreTest {
protected:
    static DbResult<void> counted(DbResult<std::uint64_t> changed) {
        if (!changed) return std::unexpected(changed.error());
        return {};
    }
    std::int64_t insert(const std::string& title) {
        EntryColumns c;
        c.title = title;
        c.category = "General";
        c.entry_type = "password";
        c.custom_fields = "[]";
        return statements::insert_entry(vault.connection(), c).value();
    }
};

TEST_F(ChangeStampOfEntries, EveryLocalChangeIsStampedLaterThanAVersionFromAClockAhead) {
    const auto ahead = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now()) +
                       std::chrono::minutes(10);
    const std::string version = format_rfc3339_utc(ahead);
    auto& conn = vault.connection();
    using Change = std::function<DbResult<void>(std::int64_t)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"update", [&](std::int64_t id) { return statements::update_entry_row(conn, id, EntryColumns{}); }},
        {"soft delete", [&](std::int64_t id) { return statements::soft_delete_entry(conn, id); }},
        {"restore", [&](std::int64_t id) { return statements::restore_entry(conn, id); }},
        {"move", [&](std::int64_t id) { return statements::move_entry_category(conn, id, "Work"); }},
        {"rename category", [&](std::int64_t) { return counted(statements::update_category_name(conn, "General", "Casa")); }},
        {"delete category", [&](std::int64_t) { return counted(statements::reassign_category_to_general(conn, "Casa")); }},
    };
    for (const auto& [name, change] : changes) {
        const auto id = insert(name);
        sql("UPDATE entries SET category='General', client_updated_at='" + version + "' WHERE id=" + std::to_string(id));
        if (std::string_view(name) == "delete category") sql("UPDATE entries SET category='Casa' WHERE id=" + std::to_string(id));
        ASSERT_TRUE(change(id).has_value()) << name;
        const auto stamped = parse_rfc3339(stored(id, "client_updated_at"));
        ASSERT_TRUE(stamped) << name;
        EXPECT_EQ(*stamped, ahead + std::chrono::microseconds(1)) << name;
    }

    const auto purged = insert("purged");
    sql("UPDATE entries SET cloud_id='c-1', client_updated_at='" + version + "' WHERE id=" + std::to_string(purged));
    ASSERT_TRUE(statements::purge_entry(conn, purged));
    auto records = purged_cloud_ids(conn);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->size(), 1u);
    EXPECT_EQ(parse_rfc3339(records->front().second), ahead + std::chrono::microseconds(1));
}

}  // namespace
}  // namespace tolvarium::testing
