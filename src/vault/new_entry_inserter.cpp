#include "vault/new_entry_inserter.hpp"

#include <string>
#include <string_view>

#include "support/rfc3339.hpp"
#include "vault/borrowed_row_write.hpp"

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
    // The texts are only lent to the statement, which lets go of them before this returns.
    const std::string_view values[] = {c.title, c.username,    c.password_enc,  c.url, c.notes, c.category, c.entry_type,
                                       c.totp_secret, c.custom_fields, c.tags, now, now, now};
    if (auto r = run_with_borrowed_texts(stmt_, values); !r) return std::unexpected(r.error());
    return conn_->last_insert_rowid();
}

}  // namespace tolvarium
