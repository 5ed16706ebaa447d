#include "support/json_conversion.hpp"

#include <charconv>
#include <fmt/format.h>
#include <limits>

namespace tolvarium {
namespace {

// The shortest text that reads back as the same double, written without an exponent and with a
// decimal point ("1.5", "1.0", "0.0000001", "100000000000000000000.0").
std::string float_text(double value) {
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
    if (ec != std::errc()) return fmt::format("{}", value);
    std::string text(buffer, end);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

// A text in double quotes with the quote, the backslash and control characters escaped.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += fmt::format("\\u{{{:x}}}", c);
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string invalid_value(std::string_view number, std::string_view word) {
    return fmt::format("invalid value: integer `{}`, expected {}", number, word);
}

}  // namespace

std::string describe_found(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case nlohmann::json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case nlohmann::json::value_t::string: return "string " + quoted(value.get_ref<const std::string&>());
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        case nlohmann::json::value_t::binary: return "byte array";
        case nlohmann::json::value_t::discarded: return "unit value";
    }
    return "unit value";
}

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_found(value), expected);
}

std::expected<std::string, std::string> read_text(const nlohmann::json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

std::expected<bool, std::string> read_bool(const nlohmann::json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

std::expected<std::int64_t, std::string> read_signed(const nlohmann::json& value, std::int64_t min, std::int64_t max,
                                                     std::string_view word) {
    if (value.is_number_unsigned()) {
        std::uint64_t n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(max)) return std::unexpected(invalid_value(std::to_string(n), word));
        return static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer()) {
        std::int64_t n = value.get<std::int64_t>();
        if (n < min || n > max) return std::unexpected(invalid_value(std::to_string(n), word));
        return n;
    }
    return std::unexpected(invalid_type(value, word));
}

std::expected<std::uint64_t, std::string> read_unsigned(const nlohmann::json& value, std::uint64_t max,
                                                        std::string_view word) {
    if (value.is_number_unsigned()) {
        std::uint64_t n = value.get<std::uint64_t>();
        if (n > max) return std::unexpected(invalid_value(std::to_string(n), word));
        return n;
    }
    if (value.is_number_integer()) {
        std::int64_t n = value.get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return std::unexpected(invalid_value(std::to_string(n), word));
        return static_cast<std::uint64_t>(n);
    }
    return std::unexpected(invalid_type(value, word));
}

std::expected<std::vector<std::uint8_t>, std::string> read_bytes(const nlohmann::json& value) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(value.size());
    for (const auto& element : value) {
        auto byte = read_unsigned(element, 255, "u8");
        if (!byte) return std::unexpected(byte.error());
        bytes.push_back(static_cast<std::uint8_t>(*byte));
    }
    return bytes;
}

}  // namespace tolvarium
