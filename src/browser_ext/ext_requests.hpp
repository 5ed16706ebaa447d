#pragma once
// The inputs of the extension's data routes, taken from the request before any token check:
// the query of GET /api/search and the JSON bodies of POST /api/fill and /api/save.
// A request that fails here is answered with a plain-text refusal (status + text); the texts
// begin with fixed words that the extension may show, followed by a description of the fault.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

// Largest body the JSON routes accept, in bytes.
inline constexpr std::size_t kMaxJsonBodyBytes = 2'097'152;

struct InputRefusal {
    int status = 400;
    std::string text;  // sent as "text/plain; charset=utf-8"
};

// What the server could read of a request body: at most kMaxJsonBodyBytes are kept.
struct RequestBody {
    std::string bytes;
    bool too_large = false;   // more than kMaxJsonBodyBytes arrived (the rest was discarded)
    bool unreadable = false;  // the connection failed or the framing was broken
};

struct ExtSearchQuery {
    std::optional<std::string> url;
};

struct FillReq {
    std::int64_t id = 0;
};

struct SaveReq {
    std::string title;
    std::string username;
    std::string password;
    std::string url;
};

// True for "application/json" and "application/<anything>+json", with any parameters; the
// type and subtype compare case-insensitively.
bool is_json_content_type(std::string_view content_type);

// The raw query (after "?", undecoded), read as form data: "+" is a space, percent escapes are
// decoded, bad bytes become U+FFFD. Unknown keys are ignored; `url` twice gives 400
// "Failed to deserialize query string: duplicate field `url`".
std::expected<ExtSearchQuery, InputRefusal> read_search_query(std::string_view raw_query);

// A JSON body as an object ({"id": 1}) or an array of the values in order ([1]).
// 415 without a JSON content type; 413 too large / 400 unreadable ("Failed to buffer the request
// body"); 400 not well-formed or trailing data ("Failed to parse the request body as JSON");
// 422 wrong shape ("Failed to deserialize the JSON body into the target type").
std::expected<FillReq, InputRefusal> read_fill_request(std::optional<std::string_view> content_type,
                                                       const RequestBody& body);
std::expected<SaveReq, InputRefusal> read_save_request(std::optional<std::string_view> content_type,
                                                       const RequestBody& body);

}  // namespace tolvarium
