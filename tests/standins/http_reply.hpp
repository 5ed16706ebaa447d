#pragma once
// Small pieces shared by every route: JSON replies in the error shapes of the real services,
// reading a JSON body, and the raw and decoded query string.

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarium::standins {

void reply_json(httplib::Response& res, int status, const nlohmann::json& body);
// No body at all (204 and friends).
void reply_empty(httplib::Response& res, int status);

// Account API error: {"code": status, "error_code": code, "msg": message}.
void reply_auth_error(httplib::Response& res, int status, const std::string& error_code,
                      const std::string& message);
// Account API grant error in the OAuth form: {"error": error, "error_description": description}.
void reply_grant_error(httplib::Response& res, int status, const std::string& error,
                       const std::string& description);
// Table API error: {"code": code, "details": details, "hint": hint, "message": message}.
void reply_rest_error(httplib::Response& res, int status, const std::string& code,
                      const std::string& message, const nlohmann::json& details = nullptr,
                      const nlohmann::json& hint = nullptr);

// The body as a JSON value; nothing when it is not JSON. An empty body reads as nothing too.
std::optional<nlohmann::json> json_body(const httplib::Request& req);

// The raw query string of the request target (after "?"), or empty.
std::string raw_query(const httplib::Request& req);
// The raw path of the request target (before "?").
std::string raw_path(const httplib::Request& req);
// Percent-decodes `text`; "+" stays "+" (the table API's filters use it literally).
std::string percent_decode(const std::string& text);
// Percent-encodes everything but letters, digits and "-._~".
std::string percent_encode(const std::string& text);
// Escapes "&<>\"'" for HTML text and attribute values.
std::string html_escape(const std::string& text);
// Splits a raw query at "&" and "=" and decodes each name and value, keeping their order.
std::vector<std::pair<std::string, std::string>> decode_query(const std::string& raw);
// The first value of `name` in a decoded query, if present.
std::optional<std::string> query_value(const std::vector<std::pair<std::string, std::string>>& query,
                                       const std::string& name);

// The bearer token of the Authorization header, or empty.
std::string bearer_token(const httplib::Request& req);

// Lower-cases ASCII letters (e-mail addresses as the services compare them) and trims blanks.
std::string normalise_email(const std::string& email);

}  // namespace tolvarium::standins
