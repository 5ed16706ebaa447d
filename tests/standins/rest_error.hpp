#pragma once
// A refusal of the table API in its own terms, and how it answers a refusal of the database:
// the SQLSTATE as `code` with the database's message, detail and hint, under the status the
// real table API gives that class of error.

#include "pg_connection.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace tolvarium::standins {

struct RestError {
    int status = 400;
    std::string code;
    std::string message;
    nlohmann::json details = nullptr;
    nlohmann::json hint = nullptr;
};

// `anonymous`: the request carried only the anonymous key, which is told 401 where a signed-in
// account is told 403 (permission and row-policy refusals).
RestError rest_error_from(const PgError& error, bool anonymous);

}  // namespace tolvarium::standins
