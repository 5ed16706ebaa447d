#pragma once
// The `entry` argument of team_add_entry and team_update_entry, read from the record that the
// argument decoder made (all six fields present as texts: the decoder refuses anything else).

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/team/team_entry.hpp"
#include "app/dispatch/bindings.hpp"

namespace tolvarium {

template <>
struct ArgReader<TeamEntryInput> {
    static constexpr ArgType type = ArgType::TeamEntryInput;
    static std::expected<TeamEntryInput, std::string> read(const nlohmann::ordered_json& record);
};

}  // namespace tolvarium
