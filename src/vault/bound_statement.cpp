#include "vault/bound_statement.hpp"

#include "vault/row_reading.hpp"

namespace tolvarium {

DbResult<void> bind_params(Statement& stmt, std::initializer_list<SqlParam> params) {
    int index = 1;
    for (const auto& param : params) {
        auto bound = std::visit([&](auto value) { return stmt.bind(index, value); }, param);
        if (!bound) return std::unexpected(bound.error());
        ++index;
    }
    return {};
}

DbResult<Statement> prepare_bound(Connection& conn, std::string_view sql, std::initializer_list<SqlParam> params) {
    auto stmt = conn.prepare(sql);
    if (!stmt) return stmt;
    if (auto bound = bind_params(*stmt, params); !bound) return std::unexpected(bound.error());
    return stmt;
}

DbResult<void> run_bound(Connection& conn, std::string_view sql, std::initializer_list<SqlParam> params) {
    auto stmt = prepare_bound(conn, sql, params);
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->run();
}

DbResult<std::uint64_t> run_counted(Connection& conn, std::string_view sql, std::initializer_list<SqlParam> params) {
    if (auto r = run_bound(conn, sql, params); !r) return std::unexpected(r.error());
    return static_cast<std::uint64_t>(conn.changes());
}

DbError no_rows_error() { return DbError{SQLITE_DONE, "Query returned no rows"}; }

bool is_no_rows(const DbError& error) { return error.code == SQLITE_DONE; }

DbResult<std::string> read_single_text(Connection& conn, std::string_view sql, std::initializer_list<SqlParam> params) {
    auto stmt = prepare_bound(conn, sql, params);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::unexpected(no_rows_error());
    return read_text(*stmt, 0);
}

}  // namespace tolvarium
