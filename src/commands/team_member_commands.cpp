#include "commands/team_member_commands.hpp"

#include <algorithm>

#include "cloud/auth/with_session.hpp"
#include "cloud/team/team_changes.hpp"
#include "cloud/team/team_member.hpp"
#include "cloud/team/team_requests.hpp"

namespace tolvarium::commands {

CommandResult<nlohmann::ordered_json> team_list_members(const std::string& category_id, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto rows = list_team_members(client, token, category_id);
    if (!rows) return std::unexpected(rows.error().text());
    // The owner first, then by the time each joined.
    sort_by_time(*rows, "joined_at");
    auto& items = rows->get_ref<nlohmann::json::array_t&>();
    std::stable_partition(items.begin(), items.end(),
                          [](const nlohmann::json& row) { return read_json_string(row, "role") == "owner"; });
    auto out = nlohmann::ordered_json::array();
    for (const auto& row : *rows) out.push_back(team_member(row));
    return out;
}

CommandResult<void> team_set_member_role(const std::string& category_id, const std::string& member_id,
                                         const std::string& role, const std::string& /*member_label*/,
                                         SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto set = set_team_member_role(client, token, category_id, member_id, role);
    if (!set) return std::unexpected(set.error().text());
    track_team_change(state, "team_set_member_role", {{"role", role}});
    return {};
}

CommandResult<void> team_remove_member(const std::string& category_id, const std::string& member_id,
                                       const std::string& /*member_label*/, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto removed = remove_team_member(client, token, category_id, member_id);
    if (!removed) return std::unexpected(removed.error().text());
    track_team_change(state, "team_remove_member");
    return {};
}

CommandResult<void> team_leave(const std::string& category_id, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto left = leave_team_category(client, token, category_id);
    if (!left) return std::unexpected(left.error().text());
    track_team_change(state, "team_leave");
    return {};
}

}  // namespace tolvarium::commands
