#pragma once
// Reading one call as a page sends it: the JSON text {"cmd": NAME, "args": {...}}, plus "id" from
// the desktop page. Both doors (the desktop page bridge and the testhost) read it here, so both
// refuse the same inputs the same way.
//
// - Nesting is limited to kMaxPageNesting levels (the message itself is the first): a deeper
//   message is refused with kTooDeepText before anything walks it, so no recursive copy, dump or
//   destruction can run out of stack. The reader itself keeps no recursion.
// - Keys that come twice inside an object given as an argument are noted (the argument decoder
//   refuses them for record arguments); elsewhere the later value of a repeated key stands.
// - "args" absent or null reads as an empty object.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ipc.hpp"

namespace tolvarium {

inline constexpr std::size_t kMaxPageNesting = 64;
inline constexpr const char* kTooDeepText = "the request is nested deeper than 64 levels";
inline constexpr const char* kMalformedCallText = "expected {\"cmd\": NAME, \"args\": {...}}";

struct PageMessage {
    std::optional<std::int64_t> id;  // present when the message carries an integer "id"
    std::string command;
    nlohmann::json args = nlohmann::json::object();
    RepeatedKeys repeated_keys;
};

struct PageMessageFault {
    std::optional<std::int64_t> id;  // so the call can still be answered when it was readable
    std::string message;             // kMalformedCallText or kTooDeepText
};

std::expected<PageMessage, PageMessageFault> read_page_message(std::string_view text);

}  // namespace tolvarium
