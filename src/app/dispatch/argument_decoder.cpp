#include "app/dispatch/argument_decoder.hpp"

#include <fmt/format.h>
#include <limits>
#include <span>

#include "app/dispatch/struct_reader.hpp"
#include "support/json_conversion.hpp"

namespace tolvarium {
namespace {

template <typename T>
std::expected<ArgValue, std::string> as_arg(std::expected<T, std::string> read) {
    if (!read) return std::unexpected(read.error());
    return ArgValue(std::move(*read));
}

std::expected<ArgValue, std::string> convert(ArgType type, const nlohmann::json& value,
                                             std::span<const std::string> repeated_keys) {
    using limits64 = std::numeric_limits<std::int64_t>;
    using limits32 = std::numeric_limits<std::int32_t>;
    switch (type) {
        case ArgType::Text: return as_arg(read_text(value));
        case ArgType::Bool: return as_arg(read_bool(value));
        case ArgType::I64: return as_arg(read_signed(value, limits64::min(), limits64::max(), "i64"));
        case ArgType::I32: {
            auto n = read_signed(value, limits32::min(), limits32::max(), "i32");
            if (!n) return std::unexpected(n.error());
            return ArgValue(static_cast<std::int32_t>(*n));
        }
        case ArgType::U64: return as_arg(read_unsigned(value, UINT64_MAX, "u64"));
        case ArgType::Usize: return as_arg(read_unsigned(value, UINT64_MAX, "usize"));
        case ArgType::U32: {
            auto n = read_unsigned(value, UINT32_MAX, "u32");
            if (!n) return std::unexpected(n.error());
            return ArgValue(static_cast<std::uint32_t>(*n));
        }
        case ArgType::Bytes: return as_arg(read_bytes(value));
        case ArgType::EntryInput:
        case ArgType::TeamEntryInput:
        case ArgType::GeneratorOptions: return as_arg(read_record(record_spec(type), value, repeated_keys));
    }
    return std::unexpected(std::string("unsupported argument type"));
}

ArgValue decoder_default(const ArgSpec& arg) {
    if (arg.default_by != DefaultBy::Decoder) return std::monostate{};
    if (arg.default_number) {
        if (arg.type == ArgType::Usize || arg.type == ArgType::U64) {
            return static_cast<std::uint64_t>(*arg.default_number);
        }
        return *arg.default_number;
    }
    return std::string(arg.default_text);
}

}  // namespace

std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view message) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, message);
}

std::string state_not_managed_text(std::string_view field, std::string_view command) {
    return fmt::format("state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
                       field, command);
}

std::expected<DecodedArgs, std::string> decode_arguments(const CommandSpec& command, const IpcPayload& payload,
                                                         const RepeatedKeys& repeated) {
    DecodedArgs decoded;
    decoded.reserve(command.arg_count);
    const nlohmann::json* json = std::get_if<nlohmann::json>(&payload);
    for (const ArgSpec& arg : command.args()) {
        auto fail = [&](std::string_view message) {
            return std::unexpected(invalid_args_text(arg.key, command.name, message));
        };
        if (json == nullptr) {
            return fail(fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                    command.name, arg.key));
        }
        const nlohmann::json* member = nullptr;
        if (json->is_object()) {
            auto it = json->find(std::string(arg.key));
            if (it != json->end()) member = &*it;
        }
        if (arg.optional && (member == nullptr || member->is_null())) {
            decoded.push_back(decoder_default(arg));
            continue;
        }
        if (member == nullptr) return fail(fmt::format("command {} missing required key {}", command.name, arg.key));
        auto repeats = repeated.find(arg.key);
        auto value = convert(arg.type, *member,
                             repeats != repeated.end() ? std::span<const std::string>(repeats->second)
                                                       : std::span<const std::string>());
        if (!value) return fail(value.error());
        decoded.push_back(std::move(*value));
    }
    return decoded;
}

}  // namespace tolvarium
