#include "commands/team_member_commands.hpp"

#include <algorithm>

#include "cloud/auth/with_session.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/team/team_member.hpp"
#include "cloud/team/team_requests.hpp"

namespace tolvarium::commands {

CommandResult<nlohmann::ordered_json> team_list_members(const std::string& category_id, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    nlohmann::json body = {{"p_category_id", category_id}};
    auto rows = fetch_all_function_rows(client, token, "list_team_members", body, "listar miembros");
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
    nlohmann::json body = {{"p_category_id", category_id}, {"p_member_id", member_id}, {"p_role", role}};
    auto reply = require_table_success(client.send(HttpMethod::Post, client.rest_url("/rpc/set_team_member_role"), token, body),
                                 "cambiar rol");
    if (!reply) return std::unexpected(reply.error().text());
    auto answer = read_reply_json(reply->body).value_or(nlohmann::json());
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
        return std::unexpected(CloudError::server(answer["error"].get<std::string>()).text());
    }
    track_team_change(state, "team_set_member_role", {{"role", role}});
    return {};
}

CommandResult<void> team_remove_member(const std::string& category_id, const std::string& member_id,
                                       const std::string& /*member_label*/, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto path = "/team_members?team_category_id=eq." + filter_value(category_id) +
                "&member_id=eq." + filter_value(member_id);
    auto row = change_rows(client, token, HttpMethod::Delete, path, std::nullopt, "eliminar miembro",
                           "No se pudo eliminar al miembro: no existe o no tienes permiso");
    if (!row) return std::unexpected(row.error().text());
    track_team_change(state, "team_remove_member");
    return {};
}

CommandResult<void> team_leave(const std::string& category_id, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    nlohmann::json body = {{"p_category_id", category_id}};
    auto reply = require_table_success(client.send(HttpMethod::Post, client.rest_url("/rpc/leave_team_category"), token, body),
                                 "eliminar miembro");
    if (!reply) return std::unexpected(reply.error().text());
    auto left = read_reply_json(reply->body).value_or(nlohmann::json());
    if (!left.is_boolean() || !left.get<bool>()) {
        return std::unexpected(std::string("No se pudo abandonar la categoría: no eres miembro o eres su propietario"));
    }
    track_team_change(state, "team_leave");
    return {};
}

}  // namespace tolvarium::commands
