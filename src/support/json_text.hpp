#pragma once
// Reading one text member out of a JSON reply without trusting its shape.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarium {

// The member's text when `value` is an object holding `key` as a JSON text; "" otherwise
// (absent, another type, or `value` not an object).
std::string text_member(const nlohmann::json& value, std::string_view key);

}  // namespace tolvarium
