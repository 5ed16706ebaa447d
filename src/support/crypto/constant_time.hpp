#pragma once
// Comparing secrets (tokens, keys) in a time that does not depend on where they first differ,
// so a caller who can time the answer learns nothing about the stored value.

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvarium {

// True when both hold the same bytes. Different lengths answer false at once: only the length,
// never the content, can be learnt from the time taken.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;
bool constant_time_equal(std::string_view a, std::string_view b) noexcept;

}  // namespace tolvarium
