#include "app/dispatch/struct_reader.hpp"

#include <fmt/format.h>

#include "support/json_conversion.hpp"
#include "vault/entry.hpp"

namespace tolvarium {
namespace {

constexpr FieldSpec kEntryInputFields[] = {
    {"title"}, {"username"}, {"password"}, {"url"}, {"notes"}, {"category"},
    {"entry_type", FieldType::Text, false, kLoginEntryType},
    {"totp_secret", FieldType::Text, false, ""},
    {"custom_fields", FieldType::Text, false, kNoCustomFields},
    {"tags", FieldType::Text, false, ""},
};

constexpr FieldSpec kTeamEntryInputFields[] = {
    {"title"}, {"username"}, {"password"}, {"url"}, {"notes"}, {"totp_secret"},
};

constexpr FieldSpec kGeneratorOptionsFields[] = {
    {"length", FieldType::U64}, {"upper", FieldType::Bool}, {"lower", FieldType::Bool},
    {"digits", FieldType::Bool}, {"symbols", FieldType::Bool},
};

const RecordSpec kEntryInput{"EntryInput", kEntryInputFields};
const RecordSpec kTeamEntryInput{"TeamEntryInput", kTeamEntryInputFields};
const RecordSpec kGeneratorOptions{"GeneratorOptions", kGeneratorOptionsFields};

std::expected<nlohmann::ordered_json, std::string> read_field(const FieldSpec& field, const nlohmann::json& value) {
    switch (field.type) {
        case FieldType::Text: {
            auto text = read_text(value);
            if (!text) return std::unexpected(text.error());
            return nlohmann::ordered_json(*text);
        }
        case FieldType::U64: {
            auto number = read_unsigned(value, UINT64_MAX, "u64");
            if (!number) return std::unexpected(number.error());
            return nlohmann::ordered_json(*number);
        }
        case FieldType::Bool: {
            auto flag = read_bool(value);
            if (!flag) return std::unexpected(flag.error());
            return nlohmann::ordered_json(*flag);
        }
    }
    return std::unexpected(std::string("unsupported field"));
}


}  // namespace

const RecordSpec& record_spec(ArgType type) {
    switch (type) {
        case ArgType::TeamEntryInput: return kTeamEntryInput;
        case ArgType::GeneratorOptions: return kGeneratorOptions;
        default: return kEntryInput;
    }
}

std::expected<nlohmann::ordered_json, std::string> read_record(const RecordSpec& command_spec, const nlohmann::json& value,
                                                               std::span<const std::string> repeated_keys) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    if (value.is_object()) {
        // Unknown keys are ignored, repeated or not; a field given twice is ambiguous.
        for (const std::string& key : repeated_keys) {
            for (const FieldSpec& field : command_spec.fields) {
                if (field.key == key) return std::unexpected(fmt::format("duplicate field `{}`", key));
            }
        }
        // Members are visited as the value holds them; each recognised one must convert.
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (const FieldSpec& field : command_spec.fields) {
                if (field.key != it.key()) continue;
                auto read = read_field(field, it.value());
                if (!read) return std::unexpected(read.error());
            }
        }
        for (const FieldSpec& field : command_spec.fields) {
            auto member = value.find(std::string(field.key));
            if (member != value.end()) {
                out[std::string(field.key)] = *read_field(field, *member);
            } else if (field.required) {
                return std::unexpected(fmt::format("missing field `{}`", field.key));
            } else {
                out[std::string(field.key)] = std::string(field.default_text);
            }
        }
        return out;
    }
    if (value.is_array()) {
        for (std::size_t i = 0; i < command_spec.fields.size(); ++i) {
            const FieldSpec& field = command_spec.fields[i];
            if (i >= value.size()) {
                if (field.required) {
                    return std::unexpected(fmt::format("invalid length {}, expected struct {} with {} elements", i,
                                                       command_spec.name, command_spec.fields.size()));
                }
                out[std::string(field.key)] = std::string(field.default_text);
                continue;
            }
            auto read = read_field(field, value[i]);
            if (!read) return std::unexpected(read.error());
            out[std::string(field.key)] = *read;
        }
        if (value.size() > command_spec.fields.size()) {
            return std::unexpected(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
        }
        return out;
    }
    return std::unexpected(invalid_type(value, fmt::format("struct {}", command_spec.name)));
}

}  // namespace tolvarium
