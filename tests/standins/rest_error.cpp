#include "rest_error.hpp"

namespace tolvarium::standins {

namespace {

int status_for(const std::string& code, bool anonymous) {
    if (code == "42501") return anonymous ? 401 : 403;
    if (code == "23503" || code == "23505") return 409;
    if (code == "42883" || code == "42P01" || code == "P0002") return 404;
    if (code == "25006") return 405;
    const std::string family = code.substr(0, 2);
    if (family == "08" || family == "53" || family == "57") return 503;
    if (family == "22" || family == "23" || family == "42" || family == "P0" || code == "21000") return 400;
    return 500;
}

nlohmann::json text_or_null(const std::string& text) { return text.empty() ? nlohmann::json() : nlohmann::json(text); }

}  // namespace

RestError rest_error_from(const PgError& error, bool anonymous) {
    return RestError{status_for(error.sqlstate, anonymous), error.sqlstate, error.message, text_or_null(error.detail),
                     text_or_null(error.hint)};
}

}  // namespace tolvarium::standins
