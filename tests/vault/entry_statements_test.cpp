// The statements over entries: what each writes into the bookkeeping columns, and the list rule.
#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "support/rfc3339.hpp"
#include "vault/local_revision.hpp"
#include "vault/new_entry_inserter.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

class EntryStatementsTest : public StoreTest {
protected:
    EntryColumns columns(const std::string& title, const std::string& category = "General") {
        EntryColumns c;
        c.title = title;
        c.category = category;
        c.entry_type = "password";
        c.custom_fields = "[]";
        return c;
    }
    std::int64_t insert(const std::string& title, const std::string& category = "General") {
        return statements::insert_entry(vault.connection(), columns(title, category)).value();
    }
    std::vector<std::string> titles(const DbResult<std::vector<Entry>>& entries) {
        std::vector<std::string> out;
        EXPECT_TRUE(entries.has_value());
        if (entries) for (const auto& e : *entries) out.push_back(e.title);
        return out;
    }
    bool is_null(std::int64_t id, const std::string& column) { return stored(id, column) == "<not text>"; }
};

TEST_F(EntryStatementsTest, InsertStampsOneNowAndLeavesSyncColumnsEmpty) {
    const auto first = insert("a");
    const auto second = insert("b");
    EXPECT_LT(first, second);
    for (const auto id : {first, second}) {
        const auto created = stored(id, "created_at");
        EXPECT_TRUE(parse_rfc3339(created).has_value()) << created;
        EXPECT_NE(created.find("+00:00"), std::string::npos);
        EXPECT_EQ(stored(id, "updated_at"), created);
        EXPECT_EQ(stored(id, "client_updated_at"), created);
        EXPECT_TRUE(is_null(id, "synced_at"));
        EXPECT_TRUE(is_null(id, "cloud_id"));
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries WHERE is_deleted=0 AND is_favorite=0"), 2);
}

TEST_F(EntryStatementsTest, LocalChangesClearSyncedAtAndRenewBothTimes) {
    using Change = std::function<DbResult<void>(std::int64_t)>;
    const std::vector<std::pair<const char*, Change>> changes = {
        {"update", [&](std::int64_t id) { return statements::update_entry_row(vault.connection(), id, columns("z")); }},
        {"soft_delete", [&](std::int64_t id) { return statements::soft_delete_entry(vault.connection(), id); }},
        {"restore", [&](std::int64_t id) { return statements::restore_entry(vault.connection(), id); }},
        {"move", [&](std::int64_t id) { return statements::move_entry_category(vault.connection(), id, "Work"); }},
    };
    for (const auto& [name, change] : changes) {
        const auto id = insert(name);
        sql("UPDATE entries SET updated_at='x', client_updated_at='x', synced_at='s', cloud_id='c' WHERE id=" +
            std::to_string(id));
        ASSERT_TRUE(change(id).has_value()) << name;
        EXPECT_TRUE(is_null(id, "synced_at")) << name;
        EXPECT_NE(stored(id, "updated_at"), "x") << name;
        EXPECT_EQ(stored(id, "client_updated_at"), stored(id, "updated_at")) << name;
        EXPECT_EQ(stored(id, "cloud_id"), "c") << name;
    }
}

TEST_F(EntryStatementsTest, SoftDeleteAndRestoreMoveTheEntryBetweenLists) {
    const auto id = insert("a");
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), id));
    EXPECT_TRUE(titles(statements::select_active_entries(vault.connection())).empty());
    EXPECT_EQ(titles(statements::select_trash(vault.connection())), std::vector<std::string>{"a"});
    ASSERT_TRUE(statements::restore_entry(vault.connection(), id));
    EXPECT_EQ(titles(statements::select_active_entries(vault.connection())), std::vector<std::string>{"a"});
    // An id that does not exist succeeds and changes nothing.
    EXPECT_TRUE(statements::soft_delete_entry(vault.connection(), 999).has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries WHERE is_deleted=1"), 0);
}

TEST_F(EntryStatementsTest, ToggleFavoriteFlipsAndTreatsOtherValuesAsNotFavourite) {
    const auto id = insert("a");
    const auto favourite = [&] { return count("SELECT is_favorite FROM entries WHERE id=" + std::to_string(id)); };
    ASSERT_TRUE(statements::toggle_favorite(vault.connection(), id));
    EXPECT_EQ(favourite(), 1);
    ASSERT_TRUE(statements::toggle_favorite(vault.connection(), id));
    EXPECT_EQ(favourite(), 0);
    // is_favorite is NOT NULL in a current file; any value other than 1 counts as "not favourite".
    sql("UPDATE entries SET is_favorite=7, updated_at='keep' WHERE id=" + std::to_string(id));
    ASSERT_TRUE(statements::toggle_favorite(vault.connection(), id));
    EXPECT_EQ(favourite(), 1);
    EXPECT_EQ(stored(id, "updated_at"), "keep");
}

TEST_F(EntryStatementsTest, CategoryFilterIsExactText) {
    insert("work", "Work");
    insert("lower", "work");
    insert("none", "");
    const auto trashed = insert("gone", "Work");
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), trashed));
    EXPECT_EQ(titles(statements::select_active_entries_filtered(vault.connection(), std::string("work"))),
              std::vector<std::string>{"lower"});
    EXPECT_EQ(titles(statements::select_active_entries_filtered(vault.connection(), std::string(""))),
              std::vector<std::string>{"none"});
    EXPECT_EQ(titles(statements::select_active_entries_filtered(vault.connection(), std::nullopt)).size(), 3u);
}

TEST_F(EntryStatementsTest, CategoriesAreDistinctActiveAndIgnoreAsciiCaseInOrder) {
    insert("1", "b");
    insert("2", "A");
    insert("3", "a");
    insert("4", "a");
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), insert("5", "zz")));
    auto categories = statements::select_categories(vault.connection());
    ASSERT_TRUE(categories.has_value());
    ASSERT_EQ(categories->size(), 3u);
    EXPECT_EQ((*categories)[2], "b");
    EXPECT_TRUE(((*categories)[0] == "A" && (*categories)[1] == "a") ||
                ((*categories)[0] == "a" && (*categories)[1] == "A"));
}

TEST_F(EntryStatementsTest, TagsOnePerActiveEntryWithTags) {
    auto with_tags = [&](const std::string& tags, bool trashed) {
        auto c = columns("t");
        c.tags = tags;
        const auto id = statements::insert_entry(vault.connection(), c).value();
        if (trashed) {
            ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), id));
        }
    };
    with_tags("x", false);
    with_tags("x", false);
    with_tags("", false);
    with_tags("y", true);
    auto tags = statements::select_tags(vault.connection());
    ASSERT_TRUE(tags.has_value());
    EXPECT_EQ(*tags, (std::vector<std::string>{"x", "x"}));
}

TEST_F(EntryStatementsTest, CategoryRenameAndReassignCountActiveEntriesOnly) {
    insert("a", "Old");
    insert("b", "Old");
    const auto trashed = insert("c", "Old");
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), trashed));
    sql("UPDATE entries SET updated_at='keep', synced_at='s'");

    EXPECT_EQ(statements::update_category_name(vault.connection(), "Old", "New").value(), 2u);
    EXPECT_EQ(stored(trashed, "category"), "Old");
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries WHERE category='New' AND updated_at='keep' AND synced_at='s'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries WHERE category='New' AND client_updated_at LIKE '%+00:00'"), 2);

    EXPECT_EQ(statements::reassign_category_to_general(vault.connection(), "Nowhere").value(), 0u);
    EXPECT_EQ(statements::reassign_category_to_general(vault.connection(), "New").value(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries WHERE category='General'"), 2);
}

TEST_F(EntryStatementsTest, EmptyingTheTrashTakesTheHistoryOfTrashedEntriesOnly) {
    std::vector<std::int64_t> trashed;
    for (int i = 0; i < 3; ++i) {
        const auto id = insert("t" + std::to_string(i));
        ASSERT_TRUE(statements::add_password_history(vault.connection(), id, "old"));
        ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), id));
        trashed.push_back(id);
    }
    const auto kept = insert("kept");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), kept, "old"));

    EXPECT_EQ(statements::delete_trashed_entries(vault.connection()).value(), 3u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history"), 1);
    EXPECT_EQ(count("SELECT entry_id FROM password_history"), kept);
    EXPECT_EQ(statements::delete_trashed_entries(vault.connection()).value(), 0u);
}

TEST_F(EntryStatementsTest, EmptyingTheTrashNeverLeavesHistoryOfDeletedEntriesBehind) {
    for (int i = 0; i < 60; ++i) {
        const auto id = insert("t" + std::to_string(i));
        ASSERT_TRUE(statements::add_password_history(vault.connection(), id, "old"));
        ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), id));
    }
    {
        StepFailure failing(vault.connection(), 100, "SELECT id FROM entries WHERE is_deleted=1");
        EXPECT_FALSE(statements::delete_trashed_entries(vault.connection()).has_value());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history WHERE entry_id NOT IN (SELECT id FROM entries)"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 60);
    EXPECT_EQ(statements::delete_trashed_entries(vault.connection()).value(), 60u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history"), 0);
}

TEST_F(EntryStatementsTest, PurgeDeletesAnActiveEntryAndItsHistory) {
    const auto id = insert("a");
    const auto other = insert("b");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), id, "old"));
    ASSERT_TRUE(statements::add_password_history(vault.connection(), other, "old"));
    ASSERT_TRUE(statements::purge_entry(vault.connection(), id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history WHERE entry_id=" + std::to_string(id)), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history"), 1);
}

TEST_F(EntryStatementsTest, RecentEntriesAreUsedActiveOnesNewestFirstUpToTheLimit) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(insert("e" + std::to_string(i)));
    for (int i = 0; i < 7; ++i) {
        sql("UPDATE entries SET last_used_at='2024-01-0" + std::to_string(i + 1) + "T00:00:00+00:00' WHERE id=" +
            std::to_string(ids[i]));
    }
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), ids[6]));
    EXPECT_EQ(titles(statements::select_recent_entries(vault.connection(), 5)),
              (std::vector<std::string>{"e5", "e4", "e3", "e2", "e1"}));
    ASSERT_TRUE(statements::mark_entry_used(vault.connection(), ids[7]));
    EXPECT_EQ(titles(statements::select_recent_entries(vault.connection(), 1)), std::vector<std::string>{"e7"});
}

TEST_F(EntryStatementsTest, TrashListsTheLatestDeletionFirst) {
    for (const char* t : {"a", "b", "c"}) insert(t);
    sql("UPDATE entries SET is_deleted=1, updated_at = CASE title WHEN 'a' THEN '2024-03' WHEN 'b' THEN '2024-01' "
        "ELSE '2024-02' END");
    EXPECT_EQ(titles(statements::select_trash(vault.connection())), (std::vector<std::string>{"a", "c", "b"}));
}

TEST_F(EntryStatementsTest, CloudIdLookupFindsTrashedEntriesAndAnswersAbsentOtherwise) {
    const auto id = insert("a");
    ASSERT_TRUE(statements::set_cloud_id(vault.connection(), id, "cloud-1"));
    EXPECT_TRUE(parse_rfc3339(stored(id, "synced_at")).has_value());
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), id));
    EXPECT_EQ(statements::find_entry_id_by_cloud_id(vault.connection(), "cloud-1").value(), std::optional<std::int64_t>(id));
    auto missing = statements::find_entry_id_by_cloud_id(vault.connection(), "cloud-2");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->has_value());
}

TEST_F(EntryStatementsTest, SingleReadsOfAMissingEntryFailWithNoRows) {
    auto password = statements::select_password_enc(vault.connection(), 42);
    ASSERT_FALSE(password.has_value());
    EXPECT_EQ(password.error().message, "Query returned no rows");
    auto secret = statements::select_totp_secret(vault.connection(), 42);
    ASSERT_FALSE(secret.has_value());
    EXPECT_EQ(secret.error().message, "Query returned no rows");
}

TEST_F(EntryStatementsTest, SyncedInsertUsesOneNowOrTheGivenClientTime) {
    const auto plain = statements::insert_synced_entry(vault.connection(), "c1", std::nullopt, columns("a")).value();
    const auto now = stored(plain, "created_at");
    for (const char* column : {"updated_at", "client_updated_at", "synced_at"}) EXPECT_EQ(stored(plain, column), now);
    EXPECT_EQ(stored(plain, "cloud_id"), "c1");

    const auto timed =
        statements::insert_synced_entry(vault.connection(), "c2", std::string("2020-05-06T07:08:09.5+00:00"), columns("b")).value();
    EXPECT_EQ(stored(timed, "client_updated_at"), "2020-05-06T07:08:09.5+00:00");

    auto changed = columns("c", "Work");
    changed.entry_type = "note";
    ASSERT_TRUE(statements::update_synced_entry(vault.connection(), timed, std::string("2021-01-01T00:00:00+00:00"), changed));
    EXPECT_EQ(stored(timed, "title"), "c");
    EXPECT_EQ(stored(timed, "category"), "Work");
    EXPECT_EQ(stored(timed, "entry_type"), "note");
    EXPECT_EQ(stored(timed, "client_updated_at"), "2021-01-01T00:00:00+00:00");
    EXPECT_EQ(stored(timed, "synced_at"), stored(timed, "updated_at"));

    sql("UPDATE entries SET synced_at='s' WHERE id=" + std::to_string(timed));
    ASSERT_TRUE(statements::mark_deleted_from_cloud(vault.connection(), timed));
    EXPECT_EQ(stored(timed, "synced_at"), "s");
    EXPECT_EQ(count("SELECT is_deleted FROM entries WHERE id=" + std::to_string(timed)), 1);
}

TEST_F(EntryStatementsTest, SyncWritesBindEachContentColumnToItsOwnName) {
    EntryColumns c{"T", "U", "P", "W", "N", "Cat", "card", "S", "CF", "TG"};
    const auto id = statements::insert_synced_entry(vault.connection(), "c", std::nullopt, c).value();
    const auto check = [&](const char* where) {
        EXPECT_EQ(stored(id, "title"), "T") << where;
        EXPECT_EQ(stored(id, "username"), "U") << where;
        EXPECT_EQ(stored(id, "password_enc"), "P") << where;
        EXPECT_EQ(stored(id, "url"), "W") << where;
        EXPECT_EQ(stored(id, "notes"), "N") << where;
        EXPECT_EQ(stored(id, "category"), "Cat") << where;
        EXPECT_EQ(stored(id, "entry_type"), "card") << where;
        EXPECT_EQ(stored(id, "totp_secret"), "S") << where;
        EXPECT_EQ(stored(id, "custom_fields"), "CF") << where;
        EXPECT_EQ(stored(id, "tags"), "TG") << where;
    };
    check("insert_synced_entry");
    ASSERT_TRUE(statements::update_entry_row(vault.connection(), id, columns("x")));
    ASSERT_TRUE(statements::update_synced_entry(vault.connection(), id, std::nullopt, c));
    check("update_synced_entry");
    ASSERT_TRUE(statements::update_entry_row(vault.connection(), id, columns("x")));
    const auto local = statements::insert_entry(vault.connection(), c).value();
    ASSERT_TRUE(statements::update_entry_row(vault.connection(), id, c));
    check("update_entry_row");
    EXPECT_EQ(stored(local, "custom_fields"), "CF");
    EXPECT_EQ(stored(local, "entry_type"), "card");
}

TEST_F(EntryStatementsTest, ListsLeaveOutUnreadableRowsAndKeepTheRest) {
    insert("a");
    const auto broken = insert("b");
    insert("c");
    sql("UPDATE entries SET username=NULL WHERE id=" + std::to_string(broken));
    EXPECT_EQ(titles(statements::select_active_entries(vault.connection())), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(titles(statements::select_all_entries(vault.connection())), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(titles(statements::select_all_entries_strict(vault.connection())), (std::vector<std::string>{"a", "c"}));
    auto secrets = statements::select_entry_secrets(vault.connection());
    ASSERT_TRUE(secrets.has_value());
    EXPECT_EQ(secrets->size(), 2u);
    // A re-encryption must not pass over a row it cannot read.
    auto strict = statements::select_entry_secrets_strict(vault.connection());
    ASSERT_FALSE(strict.has_value());
    EXPECT_NE(strict.error().message.find("username"), std::string::npos) << strict.error().message;
}

TEST_F(EntryStatementsTest, SecretsReadNullListColumnsAsTheirEmptyForms) {
    const auto id = insert("a");
    // These columns are NOT NULL in a current file; a copy without the constraint stands in.
    sql("ALTER TABLE entries RENAME TO entries_strict");
    sql("CREATE TABLE entries AS SELECT * FROM entries_strict");
    sql("UPDATE entries SET custom_fields=NULL, tags=NULL, totp_secret=NULL WHERE id=" + std::to_string(id));
    auto secrets = statements::select_entry_secrets(vault.connection());
    ASSERT_TRUE(secrets.has_value());
    ASSERT_EQ(secrets->size(), 1u);
    EXPECT_EQ((*secrets)[0].custom_fields, "[]");
    EXPECT_EQ((*secrets)[0].tags, "");
    EXPECT_EQ((*secrets)[0].totp_secret, "");
}

TEST_F(EntryStatementsTest, StepFailurePartWayEndsListsQuietlyButFailsStrictReads) {
    for (int i = 0; i < 60; ++i) insert("e" + std::to_string(i));
    {
        StepFailure failing(vault.connection(), 400);
        auto partial = statements::select_all_entries(vault.connection());
        ASSERT_TRUE(partial.has_value());
        EXPECT_GT(partial->size(), 0u);
        EXPECT_LT(partial->size(), 60u);
    }
    {
        StepFailure failing(vault.connection(), 400);
        EXPECT_FALSE(statements::select_all_entries_strict(vault.connection()).has_value());
    }
    {
        StepFailure failing(vault.connection(), 400);
        EXPECT_FALSE(statements::select_entry_secrets_strict(vault.connection()).has_value());
    }
    EXPECT_EQ(statements::select_all_entries_strict(vault.connection()).value().size(), 60u);
}

// A batch goes in a group of rows per statement and the rest one by one: whatever its size, the
// rows come out in the order given with every column as given, one time for all of them, and
// each one in the change log the sync reads, as a row added alone would be.
TEST_F(EntryStatementsTest, ABatchInsertKeepsOrderColumnsAndTheChangeLogOfEveryRow) {
    constexpr std::size_t group = NewEntryInserter::kRowsPerStatement;
    ASSERT_TRUE(ensure_local_revision(vault.connection()));  // what the first sync pass sets up
    for (const std::size_t rows : {std::size_t{1}, group - 1, group, 2 * group + 5}) {
        sql("DELETE FROM entries");
        const std::int64_t first_id = insert("before") + 1;
        std::vector<EntryColumns> batch;
        for (std::size_t i = 0; i < rows; ++i) {
            EntryColumns c = columns("row " + std::to_string(i), i % 2 == 0 ? "A" : "B");
            c.username = "u" + std::to_string(i);
            c.password_enc = "p" + std::to_string(i);
            c.url = "url", c.notes = "n", c.totp_secret = i % 3 == 0 ? "t" : "", c.tags = "x,y";
            c.entry_type = i % 5 == 0 ? "note" : "password";
            batch.push_back(std::move(c));
        }
        auto inserter = NewEntryInserter::prepare(vault.connection());
        ASSERT_TRUE(inserter);
        ASSERT_TRUE(inserter->insert_all(batch)) << rows;

        const std::string now = stored(first_id, "created_at");
        EXPECT_TRUE(parse_rfc3339(now).has_value()) << now;
        for (std::size_t i = 0; i < rows; ++i) {
            const std::int64_t id = first_id + static_cast<std::int64_t>(i);
            const EntryColumns& c = batch[i];
            const std::pair<const char*, const std::string*> expected[] = {
                {"title", &c.title},       {"username", &c.username},         {"password_enc", &c.password_enc},
                {"url", &c.url},           {"notes", &c.notes},               {"category", &c.category},
                {"entry_type", &c.entry_type}, {"totp_secret", &c.totp_secret}, {"custom_fields", &c.custom_fields},
                {"tags", &c.tags},         {"created_at", &now},              {"updated_at", &now},
                {"client_updated_at", &now}};
            for (const auto& [column, value] : expected) EXPECT_EQ(stored(id, column), *value) << rows << " " << i << " " << column;
            EXPECT_TRUE(is_null(id, "synced_at"));
        }
        EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), static_cast<std::int64_t>(rows) + 1) << rows;
        EXPECT_EQ(count("SELECT COUNT(*) FROM local_entry_changes WHERE entry_id >= " + std::to_string(first_id)),
                  static_cast<std::int64_t>(rows))
            << rows;
    }
}

}  // namespace
}  // namespace tolvarium::testing
