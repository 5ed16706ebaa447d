#pragma once
// UTF-8 validation with a decoder-style description of the first fault.

#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

// Empty when `bytes` is valid UTF-8; otherwise a description such as
// "invalid utf-8 sequence of 1 bytes from index 3" or "incomplete utf-8 byte sequence from index 5".
std::optional<std::string> utf8_fault(std::string_view bytes);

}  // namespace tolvarium
