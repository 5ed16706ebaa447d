#pragma once
// The audit trail of a team category: log_team_action appends one row through the backend
// function of that name (which fills in actor and time); team_audit_entry reads a listed row.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/client/backend_client.hpp"

namespace tolvarium {

// POST /rest/v1/rpc/log_team_action. Never fails: a failure is logged at warning level only, so
// the change that caused it keeps its outcome.
void log_team_action(const BackendClient& client, const std::string& access_token, std::string_view category_id,
                     std::string_view action, std::optional<std::string> target_label,
                     nlohmann::json details = nlohmann::json::object());

// One listed row as the front end reads it: id, actor_id, actor_label, action, target_label,
// details, created_at, in this order; texts empty (or null where nullable) unless strings.
nlohmann::ordered_json team_audit_entry(const nlohmann::json& row);

}  // namespace tolvarium
