#include "vault/entry_input.hpp"

#include <array>
#include <fmt/format.h>

namespace tolvarium {

namespace {

using Json = nlohmann::json;

// The ten fields in declaration order; the first six are required.
constexpr std::array<std::string_view, 10> kFieldNames = {
    "title", "username", "password", "url", "notes", "category", "entry_type", "totp_secret", "custom_fields", "tags"};
constexpr std::size_t kRequiredFields = 6;

std::string* field_slot(EntryInput& input, std::size_t index) {
    std::array<std::string*, 10> slots = {&input.title,      &input.username,    &input.password,      &input.url,
                                          &input.notes,      &input.category,    &input.entry_type,    &input.totp_secret,
                                          &input.custom_fields, &input.tags};
    return slots[index];
}

std::string describe_float(double value) {
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";  // 1.0 reads "1.0", not "1"
    return text;
}

std::expected<std::string, std::string> read_string(const Json& value) {
    if (!value.is_string()) return std::unexpected(fmt::format("invalid type: {}, expected a string", describe_json_value(value)));
    return value.get<std::string>();
}

}  // namespace

std::string describe_json_value(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", describe_float(value.get<double>()));
        case Json::value_t::string:
            return "string " + Json(value.get<std::string>()).dump(-1, ' ', false, Json::error_handler_t::replace);
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        case Json::value_t::binary: return "byte array";
        case Json::value_t::discarded: break;
    }
    return "unit value";
}

std::expected<EntryInput, std::string> EntryInput::deserialize(const Json& value) {
    EntryInput input;
    if (value.is_object()) {
        std::array<bool, kFieldNames.size()> seen{};
        for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
            auto it = value.find(std::string(kFieldNames[i]));
            if (it == value.end()) continue;
            auto text = read_string(*it);
            if (!text) return std::unexpected(text.error());
            *field_slot(input, i) = std::move(*text);
            seen[i] = true;
        }
        for (std::size_t i = 0; i < kRequiredFields; ++i) {
            if (!seen[i]) return std::unexpected(fmt::format("missing field `{}`", kFieldNames[i]));
        }
        return input;
    }
    if (value.is_array()) {
        const std::size_t count = value.size();
        for (std::size_t i = 0; i < count && i < kFieldNames.size(); ++i) {
            auto text = read_string(value[i]);
            if (!text) return std::unexpected(text.error());
            *field_slot(input, i) = std::move(*text);
        }
        if (count < kRequiredFields) {
            return std::unexpected(fmt::format("invalid length {}, expected struct EntryInput with 10 elements", count));
        }
        if (count > kFieldNames.size()) {
            return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", count));
        }
        return input;
    }
    return std::unexpected(fmt::format("invalid type: {}, expected struct EntryInput", describe_json_value(value)));
}

}  // namespace tolvarium
