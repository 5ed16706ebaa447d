#pragma once
// The `entry` argument of add_entry and update_entry, read from the record that the argument
// decoder made (every field present, defaults filled). A field that is not a string fails with
// "invalid type: expected a string for `{key}`".

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "app/dispatch/bindings.hpp"
#include "vault/entry_input.hpp"

namespace tolvarium {

template <>
struct ArgReader<EntryInput> {
    static constexpr ArgType type = ArgType::EntryInput;
    static std::expected<EntryInput, std::string> read(const nlohmann::ordered_json& record);
};

}  // namespace tolvarium
