#pragma once
// The tables of the stand-in table API: their columns, types, defaults, keys and references.
// What the program reads and writes; columns a client may not name are refused as the real
// table API refuses them.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace tolvarium::standins {

enum class ColumnType { text, uuid, timestamp, boolean, integer, json };

struct ColumnSpec {
    std::string name;
    ColumnType type = ColumnType::text;
    bool nullable = true;
    std::optional<nlohmann::json> default_value;  // a constant default
    bool default_uuid = false;                    // filled with a new id when not given
    bool default_now = false;                     // filled with the current time when not given
};

struct TableSpec {
    std::string name;
    std::vector<ColumnSpec> columns;
    std::vector<std::string> primary_key;
    std::vector<std::vector<std::string>> unique;  // besides the primary key
    std::string category_column;  // the column that names the team category (team tables), or ""

    const ColumnSpec* column(const std::string& name) const;
    // The primary key and every unique constraint, in that order.
    std::vector<std::vector<std::string>> keys() const;
};

// The table of that name, or nothing.
const TableSpec* find_table(const std::string& name);
const std::vector<TableSpec>& all_tables();

// True when `value` fits the column's type (null is checked separately, against `nullable`).
bool value_fits(ColumnType type, const nlohmann::json& value);
// The type's name as the database calls it, for error messages ("uuid", "boolean", ...).
std::string type_name(ColumnType type);

}  // namespace tolvarium::standins
