#include "vault/local_revision.hpp"

#include <string>

namespace tolvarium {

namespace {

// An update counts as a change of the entry unless it only marks the entry used (last_used_at
// moves, nothing a pass uploads does): the counter and the change log follow the same rule.
constexpr std::string_view kEntryChangeCondition = R"sql(WHEN NEW.last_used_at IS OLD.last_used_at
  OR NEW.client_updated_at IS NOT OLD.client_updated_at
  OR NEW.is_deleted IS NOT OLD.is_deleted
)sql";

// The triggers "<prefix>_on_insert" and "<prefix>_on_update" on entries, each running `body`, the
// second only for an update that changes the entry.
std::string entry_change_triggers(std::string_view prefix, std::string_view body) {
    std::string sql;
    for (const bool update : {false, true}) {
        sql += "CREATE TRIGGER IF NOT EXISTS ";
        sql += prefix;
        sql += update ? "_on_update AFTER UPDATE ON entries\n" : "_on_insert AFTER INSERT ON entries\n";
        if (update) sql += kEntryChangeCondition;
        sql += "BEGIN\n";
        sql += body;
        sql += "END;\n";
    }
    return sql;
}

std::string local_revision_schema() {
    constexpr std::string_view count_one = "    UPDATE local_revision SET value = value + 1 WHERE id = 1;\n";
    return std::string(R"sql(
CREATE TABLE IF NOT EXISTS local_revision (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    value INTEGER NOT NULL
);
INSERT OR IGNORE INTO local_revision (id, value) VALUES (1, 0);
)sql") + entry_change_triggers("local_revision", count_one) +
           "CREATE TRIGGER IF NOT EXISTS local_revision_on_delete AFTER DELETE ON entries\nBEGIN\n" +
           std::string(count_one) + "END;\n";
}

// Which entry each move of the counter was for: the counter's value at the entry's latest change,
// read before or after the counter's own trigger moved it (SQLite does not order triggers), so
// a change made while the counter read N is noted as N or N + 1. A purge leaves its row behind;
// a pass finds no entry for it and skips it.
std::string entry_changes_schema() {
    return std::string(R"sql(
CREATE TABLE IF NOT EXISTS local_entry_changes (
    entry_id INTEGER PRIMARY KEY,
    revision INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS local_entry_changes_by_revision ON local_entry_changes(revision);
)sql") + entry_change_triggers("local_entry_change", R"sql(    INSERT OR REPLACE INTO local_entry_changes (entry_id, revision)
        SELECT NEW.id, value FROM local_revision WHERE id = 1;
)sql");
}

bool has_entry_changes(Connection& conn) {
    return conn.prepare("SELECT 1 FROM local_entry_changes LIMIT 0").has_value();
}

}  // namespace

DbResult<void> ensure_local_revision(Connection& conn) {
    // Read first: a file that has the counter needs no write lock at all.
    if (read_local_revision(conn) && has_entry_changes(conn)) return {};
    if (auto made = conn.execute_batch(std::string("BEGIN IMMEDIATE;") + local_revision_schema() +
                                       entry_changes_schema() + "COMMIT;");
        !made) {
        (void)conn.execute_batch("ROLLBACK");
        return made;
    }
    return {};
}

DbResult<std::int64_t> read_local_revision(Connection& conn) {
    auto stmt = conn.prepare("SELECT value FROM local_revision WHERE id = 1");
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(DbError{SQLITE_NOTFOUND, "the local revision has no row"});
    auto value = stmt->column_int64(0);
    if (!value) return std::unexpected(DbError{SQLITE_MISMATCH, "the local revision is not a number"});
    return *value;
}

}  // namespace tolvarium

namespace tolvarium {

DbResult<std::vector<std::int64_t>> entries_changed_since(Connection& conn, std::int64_t revision) {
    auto stmt = conn.prepare("SELECT entry_id FROM local_entry_changes WHERE revision >= ?1 ORDER BY entry_id");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto bound = stmt->bind(1, revision); !bound) return std::unexpected(bound.error());
    std::vector<std::int64_t> ids;
    for (;;) {
        auto row = stmt->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return ids;
        auto id = stmt->column_int64(0);
        if (!id) return std::unexpected(DbError{SQLITE_MISMATCH, "an entry change without an entry id"});
        ids.push_back(*id);
    }
}

}  // namespace tolvarium
