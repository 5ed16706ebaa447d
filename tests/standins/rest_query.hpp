#pragma once
// The query string of the table API: filters ({column}={op}.{value}, "not." negation,
// eq/neq/gt/gte/lt/lte/like/ilike/is/in), select, order, limit, offset and on_conflict; the
// Prefer header; and their SQL. Column names are checked against the schema cache
// and quoted; every value travels as a bound parameter, never inside the SQL text.

#include "rest_error.hpp"
#include "schema_cache.hpp"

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
                                                     const TableInfo& table);
Preferences parse_prefer(const std::string& header);

// SQL pieces for the table aliased `alias`; parameters are appended to `params`.
// " WHERE ..." (or ""), " ORDER BY ..." (or ""), and the select list ("alias".* for every column).
std::string where_sql(const std::vector<Filter>& filters, const std::string& alias, std::vector<nlohmann::json>& params);
std::string order_sql(const std::vector<OrderTerm>& order, const std::string& alias);
std::string select_sql(const std::vector<std::string>& select, const std::string& alias);

}  // namespace tolvarium::standins
