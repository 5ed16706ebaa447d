#pragma once
// The backend's functions under /rest/v1/rpc/{name}: any function of the public schema, called
// with the body's members as its named arguments, in one transaction under the caller's API
// role (the functions check the caller themselves). A set answers a JSON array, a function
// without result 204, any other its value. Runs on a pooled connection: callable with or without
// `ServiceState::mutex` held.

#include "rest_error.hpp"
#include "rest_query.hpp"
#include "service_state.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tolvarium::standins {

// The rows of a set-returning function's result that one call answers: those its query's
// filters keep, in its order, from `offset` and at most `limit`, never more than the row cap, as
// for a table read.
struct RowWindow {
    std::vector<Filter> filters;
    std::vector<OrderTerm> order;
    std::size_t offset = 0;
    std::optional<std::size_t> limit;
    // The configured row cap (max_rows), read by the caller while it held the state's mutex;
    // 0 or less: none.
    long long row_cap = 0;
};

// Runs the function `name` with the named arguments under the request's verified claims and
// writes its reply.
void call_rpc(ServiceState& state, const nlohmann::json& claims, const std::string& name, const nlohmann::json& args,
              httplib::Response& res, const RowWindow& window = {});

// The same without the HTTP reply: the function's result, or its refusal as the table API
// would answer it.
std::expected<nlohmann::json, RestError> call_function(ServiceState& state, const nlohmann::json& claims,
                                                       const std::string& name, const nlohmann::json& args,
                                                       const RowWindow& window = {});

}  // namespace tolvarium::standins
