#include "rest_query.hpp"

#include <algorithm>
#include <cctype>

namespace tolvarium::standins {

using nlohmann::json;

namespace {

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> out;
    std::string current;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == separator && !quoted) {
            out.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(current);
    return out;
}

RestError unknown_column(const TableInfo& table, const std::string& column) {
    return RestError{400, "42703", "column " + table.name + "." + column + " does not exist"};
}

RestError bad_filter(const std::string& raw) {
    return RestError{400, "PGRST100", "\"failed to parse filter (" + raw + ")\" (line 1, column 1)"};
}

std::optional<std::size_t> parse_count(const std::string& text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoull(text));
}

std::expected<Filter, RestError> parse_filter(const std::string& column, const std::string& raw) {
    Filter filter;
    filter.column = column;
    std::string rest = raw;
    if (rest.rfind("not.", 0) == 0) {
        filter.negate = true;
        rest = rest.substr(4);
    }
    const auto dot = rest.find('.');
    if (dot == std::string::npos) return std::unexpected(bad_filter(raw));
    filter.op = rest.substr(0, dot);
    filter.value = rest.substr(dot + 1);
    static const std::vector<std::string> known = {"eq", "neq", "gt", "gte", "lt", "lte", "like", "ilike", "is", "in"};
    if (std::find(known.begin(), known.end(), filter.op) == known.end()) return std::unexpected(bad_filter(raw));
    if (filter.op == "in") {
        if (filter.value.size() < 2 || filter.value.front() != '(' || filter.value.back() != ')') {
            return std::unexpected(bad_filter(raw));
        }
        const std::string inner = filter.value.substr(1, filter.value.size() - 2);
        if (!inner.empty()) filter.items = split(inner, ',');
    }
    if (filter.op == "is" && filter.value != "null" && filter.value != "true" && filter.value != "false" &&
        filter.value != "unknown") {
        return std::unexpected(bad_filter(raw));
    }
    return filter;
}

}  // namespace

std::expected<RestQuery, RestError> parse_rest_query(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                     const TableInfo& table) {
    RestQuery query;
    for (const auto& [key, value] : pairs) {
        if (key == "select") {
            if (value.find('(') != std::string::npos) {
                return std::unexpected(RestError{400, "PGRST200",
                                                 "Could not find a relationship between '" + table.name +
                                                     "' and the embedded resource in the schema cache"});
            }
            for (const auto& column : split(value, ',')) {
                if (column == "*") {
                    query.select.clear();
                    break;
                }
                if (!table.has(column)) return std::unexpected(unknown_column(table, column));
                query.select.push_back(column);
            }
        } else if (key == "order") {
            for (const auto& term : split(value, ',')) {
                const auto parts = split(term, '.');
                OrderTerm order{parts[0]};
                if (!table.has(order.column)) return std::unexpected(unknown_column(table, order.column));
                for (std::size_t i = 1; i < parts.size(); ++i) {
                    if (parts[i] == "desc") order.descending = true;
                    else if (parts[i] == "nullsfirst") order.nulls_first = true;
                    else if (parts[i] != "asc" && parts[i] != "nullslast") {
                        return std::unexpected(RestError{400, "PGRST100", "\"failed to parse order (" + term + ")\""});
                    }
                }
                // Without an explicit choice NULLs sort as the largest value.
                if (term.find("nulls") == std::string::npos) order.nulls_first = order.descending;
                query.order.push_back(order);
            }
        } else if (key == "limit" || key == "offset") {
            const auto n = parse_count(value);
            if (!n) return std::unexpected(RestError{400, "PGRST100", "\"failed to parse " + key + " (" + value + ")\""});
            if (key == "limit") query.limit = *n;
            else query.offset = *n;
        } else if (key == "on_conflict") {
            for (const auto& column : split(value, ',')) {
                if (!table.has(column)) return std::unexpected(unknown_column(table, column));
                query.on_conflict.push_back(column);
            }
        } else if (key == "columns" || key == "apikey") {
            continue;
        } else {
            if (!table.has(key)) return std::unexpected(unknown_column(table, key));
            auto filter = parse_filter(key, value);
            if (!filter) return std::unexpected(filter.error());
            query.filters.push_back(*filter);
        }
    }
    return query;
}

Preferences parse_prefer(const std::string& header) {
    Preferences out;
    for (auto part : split(header, ',')) {
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        const auto eq = part.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = part.substr(0, eq);
        const std::string value = part.substr(eq + 1);
        if (name == "return") out.return_mode = value;
        else if (name == "resolution") out.resolution = value;
        else if (name == "count") out.count = value;
    }
    return out;
}

std::string where_sql(const std::vector<Filter>& filters, const std::string& alias, std::vector<json>& params) {
    std::string out;
    for (const auto& f : filters) {
        const std::string column = alias + "." + quote_identifier(f.column);
        const auto bind = [&params](const std::string& value) {
            params.push_back(value);
            return "$" + std::to_string(params.size());
        };
        std::string condition;
        if (f.op == "is") {
            // Only the four words the parser lets through reach this point.
            condition = column + " IS " + (f.value == "null" ? "NULL" : f.value == "true" ? "TRUE" : f.value == "false" ? "FALSE" : "UNKNOWN");
        } else if (f.op == "in") {
            std::string list;
            for (const auto& item : f.items) list += (list.empty() ? "" : ", ") + bind(item);
            condition = list.empty() ? "FALSE" : column + " IN (" + list + ")";
        } else if (f.op == "like" || f.op == "ilike") {
            std::string pattern = f.value;
            std::replace(pattern.begin(), pattern.end(), '*', '%');  // the table API allows "*" in URLs
            condition = column + "::text " + (f.op == "like" ? "LIKE " : "ILIKE ") + bind(pattern);
        } else {
            static const std::vector<std::pair<std::string, std::string>> operators = {
                {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
            const auto it = std::find_if(operators.begin(), operators.end(), [&](const auto& o) { return o.first == f.op; });
            condition = column + " " + it->second + " " + bind(f.value);
        }
        out += (out.empty() ? " WHERE " : " AND ") + (f.negate ? "NOT (" + condition + ")" : condition);
    }
    return out;
}

std::string order_sql(const std::vector<OrderTerm>& order, const std::string& alias) {
    std::string out;
    for (const auto& term : order) {
        out += (out.empty() ? " ORDER BY " : ", ") + alias + "." + quote_identifier(term.column) +
               (term.descending ? " DESC" : " ASC") + (term.nulls_first ? " NULLS FIRST" : " NULLS LAST");
    }
    return out;
}

std::string select_sql(const std::vector<std::string>& select, const std::string& alias) {
    if (select.empty()) return alias + ".*";
    std::string out;
    for (const auto& column : select) out += (out.empty() ? "" : ", ") + alias + "." + quote_identifier(column);
    return out;
}

}  // namespace tolvarium::standins
