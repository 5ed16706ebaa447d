#pragma once
// Decoding a request's arguments by its command's row: one value per argument, in the row's
// order, the first failure ending the decoding.
//
// Failure texts (the whole message the page receives):
//   "invalid args `{key}` for command `{command}`: {message}", where message is
//   "command {command} missing required key {key}" (absent, or the payload is not an object),
//   "command {command} expected a value for key {key} but the IPC call used a bytes payload",
//   or the JSON reader's conversion message (json_conversion.hpp, struct_reader.hpp).
// An optional argument that is absent, null, or in a payload that is not an object is none;
// the decoder fills in the defaults it owns (DefaultBy::Decoder) and leaves the others none.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

#include "app/dispatch/command_table.hpp"
#include "platform/ipc.hpp"

namespace tolvarium {

// One decoded argument: none, a text, an integer of the row's type, a boolean, bytes, or an
// object argument as a record with every field (struct_reader.hpp).
using ArgValue = std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, std::int32_t, std::uint32_t,
                              bool, std::vector<std::uint8_t>, nlohmann::ordered_json>;

using DecodedArgs = std::vector<ArgValue>;

// `repeated` names the keys that an object argument held twice (ipc.hpp); a record argument
// with a repeated field is refused with "duplicate field `{key}`".
std::expected<DecodedArgs, std::string> decode_arguments(const CommandSpec& command, const IpcPayload& payload,
                                                         const RepeatedKeys& repeated = {});

// "invalid args `{}` for command `{}`: {}"
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view message);

// "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command"
std::string state_not_managed_text(std::string_view field, std::string_view command);

}  // namespace tolvarium
