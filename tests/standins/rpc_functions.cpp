#include "rpc_functions.hpp"

#include <algorithm>

#include "account_transaction.hpp"
#include "auth_accounts.hpp"
#include "http_reply.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

RestError missing_function(const std::string& name, const json& args) {
    std::string signature;
    for (const auto& [key, value] : args.items()) signature += (signature.empty() ? "" : ", ") + key;
    return RestError{404, "PGRST202",
                     "Could not find the function public." + name + "(" + signature + ") in the schema cache"};
}

// An argument as text for its declared type: JSON types take the JSON text, others the string.
json argument_text(const json& value, const std::string& type) {
    if (value.is_null()) return nullptr;
    if (type == "json" || type == "jsonb") return value.dump();
    return value.is_string() ? value : json(value.dump());
}

}  // namespace

std::expected<json, RestError> call_function(ServiceState& state, const json& claims, const std::string& name,
                                             const json& args, const RowWindow& window) {
    const FunctionInfo* function = state.schema.function(name, args);
    if (!function) return std::unexpected(missing_function(name, args));
    std::vector<json> params;
    std::string named;
    for (const auto& argument : function->arguments) {
        if (!args.contains(argument.name)) continue;
        params.push_back(argument_text(args[argument.name], argument.type));
        // The type comes from the catalog, never from the request.
        named += (named.empty() ? "" : ", ") + quote_identifier(argument.name) + " := $" + std::to_string(params.size()) +
                 "::" + argument.type;
    }
    const std::string invocation = "public." + quote_identifier(function->name) + "(" + named + ")";
    std::optional<std::size_t> count = window.limit;
    if (window.row_cap > 0) count = std::min<std::size_t>(count.value_or(window.row_cap), window.row_cap);
    std::string rows = "SELECT * FROM " + invocation + " _f" + where_sql(window.filters, "_f", params) + order_sql(window.order, "_f");
    if (count) rows += " LIMIT " + std::to_string(*count);
    if (window.offset > 0) rows += " OFFSET " + std::to_string(window.offset);
    const std::string sql = function->returns_set ? "SELECT coalesce(json_agg(_r), '[]'::json) AS body FROM (" + rows + ") _r"
                            : function->returns_void ? "SELECT " + invocation + " AS body"
                                                     : "SELECT to_json(" + invocation + ") AS body";
    const bool anonymous = account_of(claims).empty();
    AccountTransaction transaction(state.database->pool(), claims);
    auto result = transaction.run(sql, params);
    if (!result) return std::unexpected(rest_error_from(result.error(), anonymous));
    if (auto committed = transaction.commit(); !committed) return std::unexpected(rest_error_from(committed.error(), anonymous));
    if (function->returns_void) return json();
    return result->rows.at(0)["body"];
}

void call_rpc(ServiceState& state, const json& claims, const std::string& name, const json& args,
              httplib::Response& res, const RowWindow& window) {
    const FunctionInfo* function = state.schema.function(name, args);
    auto result = call_function(state, claims, name, args, window);
    if (!result) {
        const RestError& e = result.error();
        return reply_rest_error(res, e.status, e.code, e.message, e.details, e.hint);
    }
    if (function->returns_void) return reply_empty(res, 204);
    reply_json(res, 200, *result);
}

}  // namespace tolvarium::standins
