#include "vault/sync_statements.hpp"

#include <string>

#include "support/rfc3339.hpp"
#include "vault/bound_statement.hpp"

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

}  // namespace tolvarium
