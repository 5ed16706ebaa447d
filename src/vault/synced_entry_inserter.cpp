#include "vault/synced_entry_inserter.hpp"

#include <iterator>

#include "support/rfc3339.hpp"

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
    // The texts are only lent to the statement: each outlives the run, and reset() lets go of them.
    const std::string_view values[] = {c.title, c.username, c.password_enc, c.url, c.notes, c.custom_fields,
                                       c.tags, c.totp_secret, c.entry_type, c.category, cloud_id, now, now,
                                       client, now};
    DbResult<void> r;
    for (int i = 0; i < static_cast<int>(std::size(values)) && r; ++i) r = stmt_.bind_borrowed(i + 1, values[i]);
    if (r) r = stmt_.run();
    stmt_.reset();
    if (!r) return std::unexpected(r.error());
    return conn_->last_insert_rowid();
}

}  // namespace tolvarium
