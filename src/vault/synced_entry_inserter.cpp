#include "vault/synced_entry_inserter.hpp"

#include "support/rfc3339.hpp"
#include "vault/borrowed_row_write.hpp"

namespace tolvarium {

DbResult<SyncedEntryInserter> SyncedEntryInserter::prepare(Connection& conn) {
    auto stmt = conn.prepare(
        "INSERT INTO entries (title, username, password_enc, url, notes, custom_fields, tags, totp_secret, "
        "entry_type, category, cloud_id, created_at, updated_at, client_updated_at, synced_at) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)");
    if (!stmt) return std::unexpected(stmt.error());
    return SyncedEntryInserter(conn, std::move(*stmt));
}

DbResult<std::int64_t> SyncedEntryInserter::insert(std::string_view cloud_id,
                                                   const std::optional<std::string>& client_time,
                                                   const EntryColumns& c) {
    const std::string now = now_rfc3339();
    const std::string_view client = client_time ? std::string_view(*client_time) : std::string_view(now);
    // The texts are only lent to the statement, which lets go of them before this returns.
    const std::string_view values[] = {c.title, c.username, c.password_enc, c.url, c.notes, c.custom_fields,
                                       c.tags, c.totp_secret, c.entry_type, c.category, cloud_id, now, now,
                                       client, now};
    if (auto r = run_with_borrowed_texts(stmt_, values); !r) return std::unexpected(r.error());
    return conn_->last_insert_rowid();
}

}  // namespace tolvarium
