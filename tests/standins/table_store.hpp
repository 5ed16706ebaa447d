#pragma once
// Rows of the table API, kept as JSON documents in SQLite, and the checks the database itself
// makes on them (known columns, types, not-null, keys, references). Policies are elsewhere.
//
// Every function expects the caller to hold `ServiceState::mutex`.

#include "service_state.hpp"
#include "table_schema.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tolvarium::standins {

// A refusal in the table API's terms: HTTP status, error code, message, details, hint.
struct RestError {
    int status = 400;
    std::string code;
    std::string message;
    nlohmann::json details = nullptr;
    nlohmann::json hint = nullptr;
};

struct StoredRow {
    std::int64_t seq;  // insertion order; breaks ties when sorting
    nlohmann::json doc;
};

std::vector<StoredRow> load_rows(ServiceState& state, const TableSpec& table);
std::int64_t store_new_row(ServiceState& state, const TableSpec& table, const nlohmann::json& doc);
void store_row(ServiceState& state, std::int64_t seq, const nlohmann::json& doc);
// Deletes the row, and with a category every row of the team tables that refers to it.
void erase_row(ServiceState& state, const TableSpec& table, const StoredRow& row);

// Checks the members a client sends (known columns, types, not-null); `for_insert` fills the
// defaults and requires every non-null column without default.
std::expected<nlohmann::json, RestError> checked_values(ServiceState& state, const TableSpec& table,
                                                        const nlohmann::json& sent, bool for_insert);
// The stored row that has the same values as `doc` in `key`, if any (not `except_seq`).
std::optional<StoredRow> row_with_key(ServiceState& state, const TableSpec& table, const nlohmann::json& doc,
                                      const std::vector<std::string>& key, std::int64_t except_seq = -1);
// The duplicate-key refusal for a key, as the database words it.
RestError duplicate_key_error(const TableSpec& table, const std::vector<std::string>& key, const nlohmann::json& doc);
// A team row's category must exist.
std::optional<RestError> reference_error(ServiceState& state, const TableSpec& table, const nlohmann::json& doc);

// What the database does after an insert: a new category gets its owner as first member.
void after_insert(ServiceState& state, const TableSpec& table, const nlohmann::json& doc);

}  // namespace tolvarium::standins
