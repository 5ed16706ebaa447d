#pragma once
// The one way a backend or worker reply body is read as JSON. A reply is already bounded in size
// by the HTTP client; here it is also bounded in depth: arrays and objects nested more than
// kReplyNestingLimit deep are refused before any value is built, so a body of brackets costs
// one walk over its bytes and no memory. Nothing the program reads nests past a handful of
// levels.
//
// An unreadable body is an error, never an empty value: a list that cannot be read says nothing
// about which rows exist.

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarium {

inline constexpr std::size_t kReplyNestingLimit = 64;

// True when no array or object in `text` opens deeper than `limit` levels (brackets inside
// strings do not count). Says nothing about whether `text` is JSON.
bool json_nesting_within(std::string_view text, std::size_t limit = kReplyNestingLimit);

// The body as one JSON value; the error is the reader's description ("nested deeper than 64
// levels", or the parser's own text).
std::expected<nlohmann::json, std::string> read_reply_json(std::string_view body);

// The body as a JSON array; anything else, readable or not, is an error ("invalid type: expected
// a sequence" for a value that is not an array).
std::expected<nlohmann::json, std::string> read_reply_list(std::string_view body);

}  // namespace tolvarium
