#pragma once
// The audit trail of a team category. The backend writes it itself, from the rows that change
// (actor, target and time included), so no client can forge or skip a row; the program only
// reads it: team_audit_entry turns a listed row into what the front end shows.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

// One listed row as the front end reads it: id, actor_id, actor_label, action, target_label,
// details, created_at, in this order; texts empty (or null where nullable) unless strings.
nlohmann::ordered_json team_audit_entry(const nlohmann::json& row);

}  // namespace tolvarium
