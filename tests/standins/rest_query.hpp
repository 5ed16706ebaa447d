#pragma once
// The query string of the table API: filters ({column}={op}.{value}, "not." negation,
// eq/neq/gt/gte/lt/lte/like/ilike/is/in), select, order, limit, offset and on_conflict; and
// the Prefer header (return, resolution, count).

#include "table_schema.hpp"
#include "table_store.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarium::standins {

struct Filter {
    std::string column;
    std::string op;
    bool negate = false;
    std::string value;               // the operand as sent (decoded)
    std::vector<std::string> items;  // for "in"
};

struct OrderTerm {
    std::string column;
    bool descending = false;
    bool nulls_first = false;
};

struct RestQuery {
    std::vector<Filter> filters;
    std::vector<std::string> select;  // empty = every column
    std::vector<OrderTerm> order;
    std::optional<std::size_t> limit;
    std::size_t offset = 0;
    std::vector<std::string> on_conflict;  // empty = the primary key
};

struct Preferences {
    std::string return_mode;  // "representation", "minimal", "headers-only" or ""
    std::string resolution;   // "merge-duplicates", "ignore-duplicates" or ""
    std::string count;        // "exact", "planned", "estimated" or ""
};

// Parses the decoded query pairs against the table; unknown columns and operators are refused.
std::expected<RestQuery, RestError> parse_rest_query(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                     const TableSpec& table);
Preferences parse_prefer(const std::string& header);

// True when the row passes every filter.
bool row_matches(const nlohmann::json& row, const std::vector<Filter>& filters, const TableSpec& table);
// Sorts by the order terms (stable: equal rows keep their insertion order).
void sort_rows(std::vector<StoredRow>& rows, const std::vector<OrderTerm>& order, const TableSpec& table);
// The row with only the selected columns (all when `select` is empty).
nlohmann::json project(const nlohmann::json& row, const std::vector<std::string>& select);

}  // namespace tolvarium::standins
