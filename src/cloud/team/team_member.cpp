#include "cloud/team/team_member.hpp"

#include "cloud/team/team_requests.hpp"

namespace tolvarium {

nlohmann::ordered_json team_member(const nlohmann::json& row) {
    auto email = read_json_string(row, "member_email");
    auto role = read_json_string(row, "role");
    nlohmann::ordered_json out;
    out["id"] = read_json_string(row, "id");
    out["team_category_id"] = read_json_string(row, "team_category_id");
    out["member_id"] = read_json_string(row, "member_id");
    out["member_email"] = email.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(email);
    out["display_name"] = read_json_string(row, "display_name");
    out["avatar_url"] = read_json_string(row, "avatar_url");
    out["joined_at"] = read_json_string(row, "joined_at");
    out["role"] = role.empty() ? std::string("member") : role;
    return out;
}

}  // namespace tolvarium
