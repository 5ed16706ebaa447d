#pragma once
// TeamMember: one member as list_team_members answers it (id, team_category_id, member_id,
// member_email, display_name, avatar_url, joined_at, role, in this order). member_email is null
// unless a non-empty text; role is "member" unless a non-empty text. Never fails.

#include <nlohmann/json.hpp>

namespace tolvarium {

nlohmann::ordered_json team_member(const nlohmann::json& row);

}  // namespace tolvarium
