#include "schema_cache.hpp"

#include <algorithm>

namespace tolvarium::standins {

bool TableInfo::has(const std::string& column) const {
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

const TableInfo* SchemaCache::table(const std::string& name) const {
    const auto it = tables.find(name);
    return it == tables.end() ? nullptr : &it->second;
}

const FunctionInfo* SchemaCache::function(const std::string& name, const nlohmann::json& arguments) const {
    const auto [first, last] = functions.equal_range(name);
    for (auto it = first; it != last; ++it) {
        const auto& declared = it->second.arguments;
        const bool all_known = std::all_of(arguments.items().begin(), arguments.items().end(), [&](const auto& item) {
            return std::any_of(declared.begin(), declared.end(), [&](const auto& a) { return a.name == item.key(); });
        });
        const bool all_given = std::all_of(declared.begin(), declared.end(),
                                           [&](const auto& a) { return a.has_default || arguments.contains(a.name); });
        if (all_known && all_given) return &it->second;
    }
    return nullptr;
}

SchemaCache load_schema_cache(PgConnection& connection) {
    SchemaCache cache;
    for (const auto& row : connection.query(R"sql(
select c.relname as table_name, a.attname as column_name
from pg_class c
join pg_namespace n on n.oid = c.relnamespace
join pg_attribute a on a.attrelid = c.oid and a.attnum > 0 and not a.attisdropped
where n.nspname = 'public' and c.relkind in ('r', 'p', 'v')
order by c.relname, a.attnum)sql")) {
        TableInfo& table = cache.tables[row["table_name"].get<std::string>()];
        table.name = row["table_name"].get<std::string>();
        table.columns.push_back(row["column_name"].get<std::string>());
    }
    for (const auto& row : connection.query(R"sql(
select c.relname as table_name,
       (select json_agg(a.attname order by k.ord)
        from unnest(con.conkey) with ordinality k(attnum, ord)
        join pg_attribute a on a.attrelid = con.conrelid and a.attnum = k.attnum) as columns
from pg_constraint con
join pg_class c on c.oid = con.conrelid
join pg_namespace n on n.oid = c.relnamespace
where n.nspname = 'public' and con.contype = 'p')sql")) {
        if (auto it = cache.tables.find(row["table_name"].get<std::string>()); it != cache.tables.end()) {
            it->second.primary_key = row["columns"].get<std::vector<std::string>>();
        }
    }
    for (const auto& row : connection.query(R"sql(
select p.proname as name, p.pronargs as nargs, p.pronargdefaults as ndefaults, p.proretset as returns_set,
       p.prorettype = 'void'::regtype as returns_void,
       (select coalesce(json_agg(json_build_object('name', a.name, 'type', format_type(a.type, null)) order by a.ord), '[]')
        from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),
                    coalesce(p.proargmodes, array_fill('i'::"char", array[p.pronargs::int])),
                    coalesce(p.proargnames, array_fill(''::text, array[coalesce(array_length(p.proallargtypes, 1), p.pronargs)::int])))
             with ordinality a(type, mode, name, ord)
        where a.mode in ('i', 'b', 'v')) as arguments,
       (select coalesce(json_agg(a.name order by a.ord), '[]')
        from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[]),
                    coalesce(p.proargmodes, array_fill('i'::"char", array[p.pronargs::int])),
                    coalesce(p.proargnames, array_fill(''::text, array[coalesce(array_length(p.proallargtypes, 1), p.pronargs)::int])))
             with ordinality a(type, mode, name, ord)
        where a.mode in ('o', 'b', 't')) as result_columns
from pg_proc p
join pg_namespace n on n.oid = p.pronamespace
where n.nspname = 'public' and p.prokind = 'f' and p.prorettype <> 'trigger'::regtype)sql")) {
        FunctionInfo function;
        function.name = row["name"].get<std::string>();
        function.returns_set = row["returns_set"].get<bool>();
        function.returns_void = row["returns_void"].get<bool>();
        function.result_columns = row["result_columns"].get<std::vector<std::string>>();
        const auto& arguments = row["arguments"];
        const std::size_t defaults = row["ndefaults"].get<std::size_t>();
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            function.arguments.push_back({arguments[i]["name"].get<std::string>(), arguments[i]["type"].get<std::string>(),
                                          i + defaults >= arguments.size()});
        }
        cache.functions.emplace(function.name, std::move(function));
    }
    return cache;
}

}  // namespace tolvarium::standins
