#pragma once
// What the table API knows of the database, read from its catalog once at start (as the real
// table API keeps a schema cache): the tables of the public schema with their columns and
// primary keys, and its functions with their named arguments.

#include "pg_connection.hpp"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace tolvarium::standins {

struct TableInfo {
    std::string name;
    std::vector<std::string> columns;      // in table order
    std::vector<std::string> primary_key;  // the default ON CONFLICT target
    bool has(const std::string& column) const;
};

struct FunctionArgument {
    std::string name;
    std::string type;  // as the catalog prints it ("uuid", "jsonb", ...), used for the cast
    bool has_default = false;
};

struct FunctionInfo {
    std::string name;
    std::vector<FunctionArgument> arguments;  // input arguments, in order
    std::vector<std::string> result_columns;  // the columns of a set's rows (returns table, out arguments)
    bool returns_set = false;
    bool returns_void = false;
};

struct SchemaCache {
    std::map<std::string, TableInfo> tables;
    std::multimap<std::string, FunctionInfo> functions;

    const TableInfo* table(const std::string& name) const;
    // The function of that name whose arguments the object's keys name exactly, defaults aside.
    const FunctionInfo* function(const std::string& name, const nlohmann::json& arguments) const;
};

SchemaCache load_schema_cache(PgConnection& connection);

}  // namespace tolvarium::standins
