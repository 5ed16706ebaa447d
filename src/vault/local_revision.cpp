#include "vault/local_revision.hpp"

namespace tolvarium {

namespace {

constexpr std::string_view kLocalRevisionSchema = R"sql(
CREATE TABLE IF NOT EXISTS local_revision (
    id INTEGER PRIMARY KEY CHECK (id = 1),
    value INTEGER NOT NULL
);
INSERT OR IGNORE INTO local_revision (id, value) VALUES (1, 0);
CREATE TRIGGER IF NOT EXISTS local_revision_on_insert AFTER INSERT ON entries
BEGIN
    UPDATE local_revision SET value = value + 1 WHERE id = 1;
END;
CREATE TRIGGER IF NOT EXISTS local_revision_on_update AFTER UPDATE ON entries
WHEN NEW.last_used_at IS OLD.last_used_at
  OR NEW.client_updated_at IS NOT OLD.client_updated_at
  OR NEW.is_deleted IS NOT OLD.is_deleted
BEGIN
    UPDATE local_revision SET value = value + 1 WHERE id = 1;
END;
CREATE TRIGGER IF NOT EXISTS local_revision_on_delete AFTER DELETE ON entries
BEGIN
    UPDATE local_revision SET value = value + 1 WHERE id = 1;
END;
)sql";

}  // namespace

DbResult<void> ensure_local_revision(Connection& conn) {
    // Read first: a file that has the counter needs no write lock at all.
    if (auto present = read_local_revision(conn)) return {};
    if (auto made = conn.execute_batch(std::string("BEGIN IMMEDIATE;") + std::string(kLocalRevisionSchema) + "COMMIT;");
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
