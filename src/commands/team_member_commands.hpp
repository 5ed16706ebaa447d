#pragma once
// The membership commands of a team category. The backend decides who may do what (the owner
// sets roles; owner and admins remove members below the owner; anyone but the owner leaves);
// a change that reaches no membership is a failure. The backend writes the audit row of every
// change itself, naming the member by the account's e-mail (`memberLabel` is no longer needed).

#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_result.hpp"

namespace tolvarium {

struct SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// The members with their roles, the owner first; a refused or unreadable reply is a failure.
CommandResult<nlohmann::ordered_json> team_list_members(const std::string& category_id, SharedVault& state);
// Makes `memberId` an "admin" or a "member"; a refusal in the function's reply is a failure.
CommandResult<void> team_set_member_role(const std::string& category_id, const std::string& member_id,
                                         const std::string& role, const std::string& member_label,
                                         SharedVault& state);
// Removes a member; fails when no membership was removed.
CommandResult<void> team_remove_member(const std::string& category_id, const std::string& member_id,
                                       const std::string& member_label, SharedVault& state);
// Removes the account's own membership (leave_team_category; the backend records member_left);
// fails when there was none to remove, for example as the owner.
CommandResult<void> team_leave(const std::string& category_id, SharedVault& state);

}  // namespace tolvarium::commands
