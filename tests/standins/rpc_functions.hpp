#pragma once
// The backend's remote functions under /rest/v1/rpc/: list_team_members,
// set_team_member_role and log_team_action. Expects `ServiceState::mutex` held.

#include "service_state.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <string>

namespace tolvarium::standins {

// Runs the function `name` with the named arguments for the account `uid` ("" = anonymous) and
// writes its reply.
void call_rpc(ServiceState& state, const std::string& uid, const std::string& name, const nlohmann::json& args,
              httplib::Response& res);

// Appends an audit row as the log function does (actor from the account's profile or e-mail).
void append_audit_row(ServiceState& state, const std::string& uid, const nlohmann::json& category_id,
                      const std::string& action, const nlohmann::json& target_label, const nlohmann::json& details);

}  // namespace tolvarium::standins
