#pragma once
// The JSON reader's wording for a value that does not fit: "invalid type: {found}, expected
// {word}" and "invalid value: integer `{n}`, expected {word}", and the typed reads of one JSON
// value (string, integers of each range, boolean, byte array) with those messages.
// Integers and floating-point numbers are kept apart: 1.0 is not an integer.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

// How a value reads inside the messages: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`", "string \"text\"", "sequence", "map".
std::string describe_found(const nlohmann::json& value);

// "invalid type: {describe_found(value)}, expected {expected}"
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

using Conversion = std::expected<void, std::string>;

std::expected<std::string, std::string> read_text(const nlohmann::json& value);
std::expected<bool, std::string> read_bool(const nlohmann::json& value);
// Integers within [min, max] (given as signed or unsigned 64-bit bounds), else
// "invalid value: integer `{n}`, expected {word}".
std::expected<std::int64_t, std::string> read_signed(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                                     std::string_view word);
std::expected<std::uint64_t, std::string> read_unsigned(const nlohmann::json& value, std::uint64_t max,
                                                        std::string_view word);
// An array of integers 0..255: "invalid type: ..., expected a sequence" for a non-array,
// each element read as "u8".
std::expected<std::vector<std::uint8_t>, std::string> read_bytes(const nlohmann::json& value);

}  // namespace tolvarium
