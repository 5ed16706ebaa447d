// The command door's argument decoder, as a page reaches it: a message {"cmd": NAME, "args":
// PAYLOAD} (args absent: an empty object), decoded by the row of that name; the same row also
// gets the message's bytes as a byte payload.
//
// Promises checked, because the bound bodies take each value out of its variant without
// looking: a decoding that succeeds answers one value per argument, each of the type the
// argument's parameter reads (none only for an optional argument without a decoder default),
// and an object argument's record is one its reader accepts. A refusal names the argument and
// the command in the fixed words.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <variant>

#include "app/bindings/entry_input_arg.hpp"
#include "app/bindings/generator_options_arg.hpp"
#include "app/dispatch/argument_decoder.hpp"
#include "app/dispatch/command_table.hpp"
#include "app/dispatch/struct_reader.hpp"
#include "support/invariant.hpp"
#include "support/seeds.hpp"

namespace tolvarium::fuzz {
namespace {

using nlohmann::json;

json sample_field(const FieldSpec& field) {
    switch (field.type) {
        case FieldType::Text: return field.default_text.empty() ? json(std::string(field.key) + " text") : json(field.default_text);
        case FieldType::U64: return 20;
        case FieldType::Bool: return true;
    }
    return nullptr;
}

json sample_value(ArgType type) {
    switch (type) {
        case ArgType::Text: return "texto, \"con\" comillas ✓";
        case ArgType::I64: return -9007199254740993LL;
        case ArgType::U64:
        case ArgType::Usize: return 18446744073709551615ULL;
        case ArgType::I32: return -2147483648LL;
        case ArgType::U32: return 4294967295ULL;
        case ArgType::Bool: return false;
        case ArgType::Bytes: return json::array({0, 127, 255});
        case ArgType::EntryInput:
        case ArgType::TeamEntryInput:
        case ArgType::GeneratorOptions: {
            json record = json::object();
            for (const FieldSpec& field : record_spec(type).fields) record[std::string(field.key)] = sample_field(field);
            return record;
        }
    }
    return nullptr;
}

bool holds_parameter_type(const ArgSpec& arg, const ArgValue& value) {
    if (std::holds_alternative<std::monostate>(value)) return arg.optional && arg.default_by != DefaultBy::Decoder;
    switch (arg.type) {
        case ArgType::Text: return std::holds_alternative<std::string>(value);
        case ArgType::I64: return std::holds_alternative<std::int64_t>(value);
        case ArgType::U64:
        case ArgType::Usize: return std::holds_alternative<std::uint64_t>(value);
        case ArgType::I32: return std::holds_alternative<std::int32_t>(value);
        case ArgType::U32: return std::holds_alternative<std::uint32_t>(value);
        case ArgType::Bool: return std::holds_alternative<bool>(value);
        case ArgType::Bytes: return std::holds_alternative<std::vector<std::uint8_t>>(value);
        case ArgType::EntryInput:
        case ArgType::TeamEntryInput:
        case ArgType::GeneratorOptions: return std::holds_alternative<nlohmann::ordered_json>(value);
    }
    return false;
}

bool record_is_readable(ArgType type, const nlohmann::ordered_json& record) {
    switch (type) {
        case ArgType::EntryInput: return ArgReader<EntryInput>::read(record).has_value();
        case ArgType::GeneratorOptions: return ArgReader<GeneratorOptions>::read(record).has_value();
        default: {
            // No reader of its own: the body reads the record's members by key.
            const auto fields = record_spec(type).fields;
            if (!record.is_object() || record.size() != fields.size()) return false;
            std::size_t i = 0;
            for (const auto& [key, member] : record.items()) {
                if (key != fields[i++].key) return false;
            }
            return true;
        }
    }
}

void check_decoding(const CommandSpec& row, const IpcPayload& payload) {
    auto decoded = decode_arguments(row, payload);
    if (!decoded) {
        bool named = false;
        for (const ArgSpec& arg : row.args()) {
            named = named || decoded.error().starts_with(invalid_args_text(arg.key, row.name, ""));
        }
        expect_invariant(named, "a refusal names one of the row's arguments and the command");
        return;
    }
    expect_invariant(decoded->size() == row.arg_count, "one decoded value per argument");
    for (std::size_t i = 0; i < row.arg_count; ++i) {
        const ArgSpec& arg = row.args()[i];
        const ArgValue& value = (*decoded)[i];
        expect_invariant(holds_parameter_type(arg, value), "each value is of the type its parameter reads");
        if (const auto* record = std::get_if<nlohmann::ordered_json>(&value)) {
            expect_invariant(record_is_readable(arg.type, *record), "a decoded record is one its reader accepts");
        }
    }
}

}  // namespace

// One message per row with a value of the right type for every argument, one with the optional
// arguments null, and one with the object arguments in their array form.
std::vector<std::string> make_seeds() {
    std::vector<std::string> seeds;
    for (const CommandSpec& row : command_table()) {
        json args = json::object();
        json nulls = json::object();
        json arrays = json::object();
        bool has_optional = false;
        bool has_record = false;
        for (const ArgSpec& arg : row.args()) {
            const std::string key(arg.key);
            args[key] = sample_value(arg.type);
            nulls[key] = arg.optional ? json(nullptr) : args[key];
            has_optional = has_optional || arg.optional;
            if (args[key].is_object()) {
                has_record = true;
                json values = json::array();
                for (const auto& [field, member] : args[key].items()) values.push_back(member);
                arrays[key] = values;
            } else {
                arrays[key] = args[key];
            }
        }
        const std::string name(row.name);
        seeds.push_back(json({{"cmd", name}, {"args", args}}).dump());
        if (has_optional) seeds.push_back(json({{"cmd", name}, {"args", nulls}}).dump());
        if (has_record) seeds.push_back(json({{"cmd", name}, {"args", arrays}}).dump());
    }
    seeds.push_back(R"({"cmd":"get_entries"})");
    return seeds;
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return 0;
    const auto cmd = message.find("cmd");
    if (cmd == message.end() || !cmd->is_string()) return 0;
    const CommandSpec* row = find_command(cmd->get<std::string>());
    if (row == nullptr) return 0;
    fuzz::expect_invariant(row->name == cmd->get<std::string>(), "a command is found by its exact name");

    const auto args = message.find("args");
    fuzz::check_decoding(*row, IpcPayload(args != message.end() ? *args : nlohmann::json::object()));
    fuzz::check_decoding(*row, IpcPayload(RawBytes(data, data + size)));
    return 0;
}
