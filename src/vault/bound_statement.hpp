#pragma once
// Preparing a statement with its parameters bound in one call: ids and limits as 64-bit
// integers, every other value as text (never NULL). Parameters are numbered from 1 in order.

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <variant>

#include "vault/sqlite.hpp"

namespace tolvarium {

using SqlParam = std::variant<std::string_view, std::int64_t>;

// Binds `params` to ?1, ?2, ... of a prepared statement.
DbResult<void> bind_params(Statement& stmt, std::initializer_list<SqlParam> params);

DbResult<Statement> prepare_bound(Connection& conn, std::string_view sql, std::initializer_list<SqlParam> params);

// Prepares, binds and runs a statement that returns no rows.
DbResult<void> run_bound(Connection& conn, std::string_view sql, std::initializer_list<SqlParam> params);

// As run_bound, answering the number of rows the statement changed.
DbResult<std::uint64_t> run_counted(Connection& conn, std::string_view sql, std::initializer_list<SqlParam> params);

// The first column of the first row as text; no row is "Query returned no rows".
DbResult<std::string> read_single_text(Connection& conn, std::string_view sql, std::initializer_list<SqlParam> params);

// The database layer's error for a single-row read that found nothing, and its test.
DbError no_rows_error();
bool is_no_rows(const DbError& error);

}  // namespace tolvarium
