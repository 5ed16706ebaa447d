#include "table_store.hpp"

#include "support/uuid.hpp"

namespace tolvarium::standins {

using nlohmann::json;

std::vector<StoredRow> load_rows(ServiceState& state, const TableSpec& table) {
    std::vector<StoredRow> out;
    for (auto& row : state.store.query("SELECT seq, doc FROM table_rows WHERE table_name = ? ORDER BY seq", {table.name})) {
        out.push_back({row["seq"].get<std::int64_t>(), json::parse(row["doc"].get<std::string>())});
    }
    return out;
}

std::int64_t store_new_row(ServiceState& state, const TableSpec& table, const json& doc) {
    const auto rows = state.store.query("INSERT INTO table_rows(table_name, doc) VALUES (?, ?) RETURNING seq",
                                        {table.name, doc.dump()});
    return rows.at(0)["seq"].get<std::int64_t>();
}

void store_row(ServiceState& state, std::int64_t seq, const json& doc) {
    state.store.query("UPDATE table_rows SET doc = ? WHERE seq = ?", {doc.dump(), seq});
}

void erase_row(ServiceState& state, const TableSpec& table, const StoredRow& row) {
    state.store.query("DELETE FROM table_rows WHERE seq = ?", {row.seq});
    if (table.name != "team_categories") return;
    for (const auto& dependent : all_tables()) {
        if (dependent.category_column.empty()) continue;
        for (const auto& child : load_rows(state, dependent)) {
            if (child.doc.value(dependent.category_column, json()) == row.doc["id"]) {
                state.store.query("DELETE FROM table_rows WHERE seq = ?", {child.seq});
            }
        }
    }
}

std::expected<json, RestError> checked_values(ServiceState& state, const TableSpec& table, const json& sent,
                                              bool for_insert) {
    if (!sent.is_object()) return std::unexpected(RestError{400, "PGRST102", "Empty or invalid json"});
    json out = json::object();
    for (const auto& [name, value] : sent.items()) {
        const ColumnSpec* column = table.column(name);
        if (!column) {
            return std::unexpected(RestError{400, "PGRST204",
                                             "Could not find the '" + name + "' column of '" + table.name +
                                                 "' in the schema cache"});
        }
        if (value.is_null()) {
            if (!column->nullable) {
                return std::unexpected(RestError{400, "23502",
                                                 "null value in column \"" + name + "\" of relation \"" +
                                                     table.name + "\" violates not-null constraint"});
            }
        } else if (!value_fits(column->type, value)) {
            const std::string shown = value.is_string() ? value.get<std::string>() : value.dump();
            return std::unexpected(RestError{400, "22P02",
                                             "invalid input syntax for type " + type_name(column->type) + ": \"" +
                                                 shown + "\""});
        }
        out[name] = value;
    }
    if (!for_insert) return out;
    for (const auto& column : table.columns) {
        if (out.contains(column.name)) continue;
        if (column.default_uuid) out[column.name] = make_uuid_v4();
        else if (column.default_now) out[column.name] = state.timestamp();
        else if (column.default_value) out[column.name] = *column.default_value;
        else if (!column.nullable) {
            return std::unexpected(RestError{400, "23502",
                                             "null value in column \"" + column.name + "\" of relation \"" +
                                                 table.name + "\" violates not-null constraint"});
        } else out[column.name] = nullptr;
    }
    return out;
}

std::optional<StoredRow> row_with_key(ServiceState& state, const TableSpec& table, const json& doc,
                                      const std::vector<std::string>& key, std::int64_t except_seq) {
    for (auto& row : load_rows(state, table)) {
        if (row.seq == except_seq) continue;
        bool same = true;
        for (const auto& column : key) {
            const json mine = doc.value(column, json());
            // NULLs never collide in a unique constraint.
            if (mine.is_null() || row.doc.value(column, json()) != mine) {
                same = false;
                break;
            }
        }
        if (same) return row;
    }
    return std::nullopt;
}

RestError duplicate_key_error(const TableSpec& table, const std::vector<std::string>& key, const json& doc) {
    std::string columns;
    std::string values;
    for (const auto& column : key) {
        if (!columns.empty()) {
            columns += ", ";
            values += ", ";
        }
        columns += column;
        const json v = doc.value(column, json());
        values += v.is_string() ? v.get<std::string>() : v.dump();
    }
    const std::string constraint = key == table.primary_key ? table.name + "_pkey" : table.name + "_" + [&] {
        std::string joined;
        for (const auto& c : key) joined += c + "_";
        return joined + "key";
    }();
    return RestError{409, "23505", "duplicate key value violates unique constraint \"" + constraint + "\"",
                     "Key (" + columns + ")=(" + values + ") already exists."};
}

std::optional<RestError> reference_error(ServiceState& state, const TableSpec& table, const json& doc) {
    if (table.category_column.empty()) return std::nullopt;
    const TableSpec& categories = *find_table("team_categories");
    if (row_with_key(state, categories, {{"id", doc.value(table.category_column, json())}}, {"id"})) return std::nullopt;
    return RestError{409, "23503",
                     "insert or update on table \"" + table.name + "\" violates foreign key constraint \"" +
                         table.name + "_" + table.category_column + "_fkey\"",
                     "Key (" + table.category_column + ")=(" + doc.value(table.category_column, json()).dump() +
                         ") is not present in table \"team_categories\"."};
}

void after_insert(ServiceState& state, const TableSpec& table, const json& doc) {
    if (table.name != "team_categories") return;
    const TableSpec& members = *find_table("team_members");
    auto owner = checked_values(state, members,
                                {{"team_category_id", doc["id"]}, {"member_id", doc["owner_id"]}, {"role", "owner"}}, true);
    if (owner) store_new_row(state, members, *owner);
}

}  // namespace tolvarium::standins
