#include "vault/new_entry_inserter.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "support/rfc3339.hpp"
#include "vault/borrowed_row_write.hpp"

namespace tolvarium {
namespace {

constexpr std::string_view kInsertHead =
    "INSERT INTO entries (title, username, password_enc, url, notes, category, entry_type, "
    "totp_secret, custom_fields, tags, created_at, updated_at, client_updated_at) VALUES";
constexpr std::string_view kRowPlaces = "(?,?,?,?,?,?,?,?,?,?,?,?,?)";
constexpr std::size_t kValuesPerRow = 13;

std::string insert_of(std::size_t rows) {
    std::string sql(kInsertHead);
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) sql += ',';
        sql += kRowPlaces;
    }
    return sql;
}

// The values of one row in the statement's order, the texts only lent.
void append_values(std::vector<std::string_view>& values, const EntryColumns& c, std::string_view now) {
    values.insert(values.end(), {c.title, c.username, c.password_enc, c.url, c.notes, c.category, c.entry_type,
                                 c.totp_secret, c.custom_fields, c.tags, now, now, now});
}

}  // namespace

DbResult<NewEntryInserter> NewEntryInserter::prepare(Connection& conn) {
    auto stmt = conn.prepare(insert_of(1));
    if (!stmt) return std::unexpected(stmt.error());
    return NewEntryInserter(conn, std::move(*stmt));
}

DbResult<std::int64_t> NewEntryInserter::insert(const EntryColumns& c) {
    const std::string now = now_rfc3339();
    std::vector<std::string_view> values;
    values.reserve(kValuesPerRow);
    append_values(values, c, now);
    // The texts are only lent to the statement, which lets go of them before this returns.
    if (auto r = run_with_borrowed_texts(stmt_, values); !r) return std::unexpected(r.error());
    return conn_->last_insert_rowid();
}

DbResult<void> NewEntryInserter::insert_all(std::span<const EntryColumns> rows) {
    const std::string now = now_rfc3339();
    std::vector<std::string_view> values;
    values.reserve(kValuesPerRow * kRowsPerStatement);
    while (rows.size() >= kRowsPerStatement) {
        if (!group_) {
            auto stmt = conn_->prepare(insert_of(kRowsPerStatement));
            if (!stmt) return std::unexpected(stmt.error());
            group_ = std::move(*stmt);
        }
        values.clear();
        for (const EntryColumns& c : rows.first(kRowsPerStatement)) append_values(values, c, now);
        if (auto r = run_with_borrowed_texts(*group_, values); !r) return r;
        rows = rows.subspan(kRowsPerStatement);
    }
    for (const EntryColumns& c : rows) {
        values.clear();
        append_values(values, c, now);
        if (auto r = run_with_borrowed_texts(stmt_, values); !r) return r;
    }
    return {};
}

}  // namespace tolvarium
