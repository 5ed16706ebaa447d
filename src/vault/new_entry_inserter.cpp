#include "vault/new_entry_inserter.hpp"

#include <iterator>
#include <string>
#include <string_view>

#include "support/rfc3339.hpp"

namespace tolvarium {

DbResult<NewEntryInserter> NewEntryInserter::prepare(Connection& conn) {
    auto stmt = conn.prepare(
        "INSERT INTO entries (title, username, password_enc, url, notes, category, entry_type, "
        "totp_secret, custom_fields, tags, created_at, updated_at, client_updated_at) "
        "VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13)");
    if (!stmt) return std::unexpected(stmt.error());
    return NewEntryInserter(conn, std::move(*stmt));
}

DbResult<std::int64_t> NewEntryInserter::insert(const EntryColumns& c) {
    const std::string now = now_rfc3339();
    // The texts are only lent to the statement: each outlives the run, and reset() lets go of them.
    const std::string_view values[] = {c.title, c.username,    c.password_enc,  c.url, c.notes, c.category, c.entry_type,
                                       c.totp_secret, c.custom_fields, c.tags, now, now, now};
    DbResult<void> r;
    for (int i = 0; i < static_cast<int>(std::size(values)) && r; ++i) r = stmt_.bind_borrowed(i + 1, values[i]);
    if (r) r = stmt_.run();
    stmt_.reset();
    if (!r) return std::unexpected(r.error());
    return conn_->last_insert_rowid();
}

}  // namespace tolvarium
