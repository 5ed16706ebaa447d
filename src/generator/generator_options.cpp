#include "generator/generator_options.hpp"

#include <fmt/format.h>
#include <array>
#include <optional>
#include <string_view>

namespace tolvarium {
namespace {

constexpr std::string_view kStructName = "struct GeneratorOptions";
constexpr std::array<std::string_view, 5> kOptionFields = {"length", "upper", "lower", "digits", "symbols"};

std::string describe_float(double number) {
    std::string text = fmt::format("{}", number);
    // An integral float still reads as a float ("1.0"), so the message shows why it was refused.
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// What was found, in the argument reader's words.
std::string describe(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return fmt::format("boolean `{}`", value.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", describe_float(value.get<double>()));
        case nlohmann::json::value_t::string:
            return "string " + nlohmann::json(value).dump();
        case nlohmann::json::value_t::array:
            return "sequence";
        case nlohmann::json::value_t::object:
            return "map";
        default:
            return "bytes";
    }
}

std::string invalid_option_type(const nlohmann::json& value, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(value), expected);
}

std::expected<std::uint64_t, std::string> read_length(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0)
            return std::unexpected(fmt::format("invalid value: integer `{}`, expected u64", number));
        return static_cast<std::uint64_t>(number);
    }
    return std::unexpected(invalid_option_type(value, "u64"));
}

std::expected<bool, std::string> read_flag(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    return std::unexpected(invalid_option_type(value, "a boolean"));
}

// Stores one field's value; the index follows kOptionFields.
std::optional<std::string> assign(GeneratorOptions& options, std::size_t index, const nlohmann::json& value) {
    if (index == 0) {
        auto length = read_length(value);
        if (!length) return length.error();
        options.length = *length;
        return std::nullopt;
    }
    auto flag = read_flag(value);
    if (!flag) return flag.error();
    bool* targets[] = {&options.upper, &options.lower, &options.digits, &options.symbols};
    *targets[index - 1] = *flag;
    return std::nullopt;
}

std::expected<GeneratorOptions, std::string> read_object(const nlohmann::json& object) {
    GeneratorOptions options;
    std::array<bool, kOptionFields.size()> seen{};
    for (const auto& [key, value] : object.items()) {
        for (std::size_t i = 0; i < kOptionFields.size(); ++i) {
            if (key != kOptionFields[i]) continue;
            if (auto fault = assign(options, i, value)) return std::unexpected(*fault);
            seen[i] = true;
        }
    }
    for (std::size_t i = 0; i < kOptionFields.size(); ++i) {
        if (!seen[i]) return std::unexpected(fmt::format("missing field `{}`", kOptionFields[i]));
    }
    return options;
}

std::expected<GeneratorOptions, std::string> read_array(const nlohmann::json& array) {
    GeneratorOptions options;
    for (std::size_t i = 0; i < array.size(); ++i) {
        if (i == kOptionFields.size()) {
            return std::unexpected(
                fmt::format("invalid length {}, expected fewer elements in array", array.size()));
        }
        if (auto fault = assign(options, i, array[i])) return std::unexpected(*fault);
    }
    if (array.size() < kOptionFields.size()) {
        return std::unexpected(fmt::format("invalid length {}, expected {} with {} elements", array.size(),
                                           kStructName, kOptionFields.size()));
    }
    return options;
}

}  // namespace

std::expected<GeneratorOptions, std::string> read_generator_options(const nlohmann::json& value) {
    if (value.is_object()) return read_object(value);
    if (value.is_array()) return read_array(value);
    return std::unexpected(invalid_option_type(value, kStructName));
}

}  // namespace tolvarium
