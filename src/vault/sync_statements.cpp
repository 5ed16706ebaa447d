#include "vault/sync_statements.hpp"

#include <string>

#include "support/rfc3339.hpp"
#include "vault/bound_statement.hpp"
#include "vault/row_reading.hpp"

namespace tolvarium {

DbResult<bool> apply_synced_entry_if_unchanged(Connection& conn, std::int64_t entry_id, std::string_view seen,
                                               std::string_view client_time, bool is_deleted,
                                               const EntryColumns& c) {
    const std::string now = now_rfc3339();
    auto changed = run_counted(
        conn,
        "UPDATE entries SET title=?1, username=?2, password_enc=?3, url=?4, notes=?5, custom_fields=?6, tags=?7, "
        "totp_secret=?8, entry_type=?9, category=?10, updated_at=?11, client_updated_at=?12, synced_at=?11, "
        "is_deleted=?13 WHERE id=?14 AND client_updated_at=?15",
        {c.title, c.username, c.password_enc, c.url, c.notes, c.custom_fields, c.tags, c.totp_secret, c.entry_type,
         c.category, now, client_time, std::int64_t{is_deleted ? 1 : 0}, entry_id, seen});
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
}

DbResult<bool> mark_deleted_from_cloud_if_unchanged(Connection& conn, std::int64_t entry_id, std::string_view seen,
                                                    std::string_view client_time) {
    const std::string now = now_rfc3339();
    auto changed = run_counted(conn,
                               "UPDATE entries SET is_deleted=1, updated_at=?1, synced_at=?1, client_updated_at=?2 "
                               "WHERE id=?3 AND client_updated_at=?4",
                               {now, client_time, entry_id, seen});
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
}

DbResult<void> clear_cloud_id(Connection& conn, std::int64_t entry_id) {
    return run_bound(conn, "UPDATE entries SET cloud_id=NULL WHERE id=?1", {entry_id});
}

DbResult<bool> set_pending_cloud_id(Connection& conn, std::int64_t entry_id, std::string_view cloud_id,
                                    std::string_view seen) {
    auto changed = run_counted(conn, "UPDATE entries SET cloud_id=?1, synced_at=NULL WHERE id=?2 AND client_updated_at=?3",
                               {cloud_id, entry_id, seen});
    if (!changed) return std::unexpected(changed.error());
    return *changed > 0;
}

DbResult<bool> entry_unchanged_since(Connection& conn, std::int64_t entry_id, std::string_view seen) {
    auto stmt = prepare_bound(conn, "SELECT 1 FROM entries WHERE id=?1 AND client_updated_at=?2", {entry_id, seen});
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    return *row;
}

namespace {
constexpr std::string_view kPurgedPrefix = "sync_purged:";
}

DbResult<void> remember_purged_entry(Connection& conn, std::int64_t entry_id) {
    return run_bound(conn,
                     "INSERT OR REPLACE INTO settings(key, value) SELECT 'sync_purged:' || cloud_id, "
                     "stamp_after(client_updated_at) FROM entries WHERE id=?1 AND cloud_id IS NOT NULL AND cloud_id != ''",
                     {entry_id});
}

DbResult<void> remember_purged_trash(Connection& conn) {
    return run_bound(conn,
                     "INSERT OR REPLACE INTO settings(key, value) SELECT 'sync_purged:' || cloud_id, "
                     "stamp_after(client_updated_at) FROM entries WHERE is_deleted=1 AND cloud_id IS NOT NULL "
                     "AND cloud_id != ''",
                     {});
}

DbResult<std::vector<std::pair<std::string, std::string>>> purged_cloud_ids(Connection& conn) {
    auto stmt = conn.prepare("SELECT key, value FROM settings WHERE substr(key, 1, 12) = 'sync_purged:'");
    if (!stmt) return std::unexpected(stmt.error());
    using Pair = std::pair<std::string, std::string>;
    return collect_rows<Pair>(
        *stmt,
        [](const Statement& row) -> DbResult<Pair> {
            auto key = read_text(row, 0);
            if (!key) return std::unexpected(key.error());
            auto value = read_text(row, 1);
            if (!value) return std::unexpected(value.error());
            return Pair{key->substr(kPurgedPrefix.size()), std::move(*value)};
        },
        kWholeWalk);
}

DbResult<void> forget_purged_cloud_id(Connection& conn, std::string_view cloud_id) {
    return run_bound(conn, "DELETE FROM settings WHERE key = 'sync_purged:' || ?1", {cloud_id});
}

}  // namespace tolvarium
