#include "vault/restore_statements.hpp"

#include "support/rfc3339.hpp"
#include "vault/bound_statement.hpp"

namespace tolvarium::statements {

DbResult<void> write_restored_version(Connection& conn, std::int64_t entry_id, const EntryColumns& c,
                                      std::string_view client_time) {
    const std::string now = now_rfc3339();
    return run_bound(conn,
                     "UPDATE entries SET title=?1, username=?2, password_enc=?3, url=?4, notes=?5, category=?6, "
                     "entry_type=?7, totp_secret=?8, custom_fields=?9, tags=?10, updated_at=?11, "
                     "client_updated_at=?12, synced_at=NULL WHERE id=?13",
                     {c.title, c.username, c.password_enc, c.url, c.notes, c.category, c.entry_type, c.totp_secret,
                      c.custom_fields, c.tags, now, client_time, entry_id});
}

DbResult<void> set_restored_cloud_id(Connection& conn, std::int64_t entry_id, std::string_view cloud_id) {
    return run_bound(conn, "UPDATE entries SET cloud_id=?1 WHERE id=?2", {cloud_id, entry_id});
}

}  // namespace tolvarium::statements
