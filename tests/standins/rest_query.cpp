#include "rest_query.hpp"

#include "support/rfc3339.hpp"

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

RestError unknown_column(const TableSpec& table, const std::string& column) {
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

// The column value as the database would print it, or nothing for NULL.
std::optional<std::string> as_text(const json& value) {
    if (value.is_null()) return std::nullopt;
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return value.dump();
}

// -1, 0 or 1; numbers and times compare by value, everything else as text.
int compare(const json& value, const std::string& operand, ColumnType type) {
    if (type == ColumnType::integer && value.is_number()) {
        try {
            const double right = std::stod(operand);
            const double left = value.get<double>();
            return left < right ? -1 : left > right ? 1 : 0;
        } catch (const std::exception&) {
        }
    }
    const std::string left = *as_text(value);
    if (type == ColumnType::timestamp) {
        const auto l = parse_rfc3339(left);
        const auto r = parse_rfc3339(operand);
        if (l && r) return *l < *r ? -1 : *l > *r ? 1 : 0;
    }
    return left < operand ? -1 : left > operand ? 1 : 0;
}

bool like(const std::string& text, const std::string& pattern, bool fold) {
    // "*" and "%" match any run of characters, "_" one character (the table API allows "*" in URLs).
    auto lower = [fold](char c) { return fold ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : c; };
    std::size_t t = 0, p = 0, star = std::string::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '_' || lower(pattern[p]) == lower(text[t])) &&
            pattern[p] != '%' && pattern[p] != '*') {
            ++t;
            ++p;
        } else if (p < pattern.size() && (pattern[p] == '%' || pattern[p] == '*')) {
            star = p++;
            mark = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && (pattern[p] == '%' || pattern[p] == '*')) ++p;
    return p == pattern.size();
}

bool passes(const json& value, const Filter& f, ColumnType type) {
    if (f.op == "is") {
        if (f.value == "null") return value.is_null();
        if (f.value == "unknown") return value.is_null();
        return value.is_boolean() && value.get<bool>() == (f.value == "true");
    }
    if (value.is_null()) return false;  // comparisons with NULL are never true
    if (f.op == "in") {
        return std::any_of(f.items.begin(), f.items.end(),
                           [&](const std::string& item) { return compare(value, item, type) == 0; });
    }
    if (f.op == "like" || f.op == "ilike") return like(*as_text(value), f.value, f.op == "ilike");
    const int c = compare(value, f.value, type);
    if (f.op == "eq") return c == 0;
    if (f.op == "neq") return c != 0;
    if (f.op == "gt") return c > 0;
    if (f.op == "gte") return c >= 0;
    if (f.op == "lt") return c < 0;
    return c <= 0;  // lte
}

}  // namespace

std::expected<RestQuery, RestError> parse_rest_query(const std::vector<std::pair<std::string, std::string>>& pairs,
                                                     const TableSpec& table) {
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
                if (!table.column(column)) return std::unexpected(unknown_column(table, column));
                query.select.push_back(column);
            }
        } else if (key == "order") {
            for (const auto& term : split(value, ',')) {
                const auto parts = split(term, '.');
                OrderTerm order{parts[0]};
                if (!table.column(order.column)) return std::unexpected(unknown_column(table, order.column));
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
                if (!table.column(column)) return std::unexpected(unknown_column(table, column));
                query.on_conflict.push_back(column);
            }
        } else if (key == "columns" || key == "apikey") {
            continue;
        } else {
            if (!table.column(key)) return std::unexpected(unknown_column(table, key));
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

bool row_matches(const json& row, const std::vector<Filter>& filters, const TableSpec& table) {
    for (const auto& f : filters) {
        const ColumnSpec* column = table.column(f.column);
        const bool ok = passes(row.value(f.column, json()), f, column ? column->type : ColumnType::text);
        // NOT of a comparison with NULL is still not true.
        if (f.negate ? (ok || (row.value(f.column, json()).is_null() && f.op != "is")) : !ok) return false;
    }
    return true;
}

void sort_rows(std::vector<StoredRow>& rows, const std::vector<OrderTerm>& order, const TableSpec& table) {
    std::stable_sort(rows.begin(), rows.end(), [&](const StoredRow& a, const StoredRow& b) {
        for (const auto& term : order) {
            const json left = a.doc.value(term.column, json());
            const json right = b.doc.value(term.column, json());
            if (left.is_null() || right.is_null()) {
                if (left.is_null() == right.is_null()) continue;
                return left.is_null() == term.nulls_first;
            }
            const ColumnSpec* column = table.column(term.column);
            const int c = compare(left, *as_text(right), column ? column->type : ColumnType::text);
            if (c != 0) return term.descending ? c > 0 : c < 0;
        }
        return false;
    });
}

json project(const json& row, const std::vector<std::string>& select) {
    if (select.empty()) return row;
    json out = json::object();
    for (const auto& column : select) out[column] = row.value(column, json());
    return out;
}

}  // namespace tolvarium::standins
