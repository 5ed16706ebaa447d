#include "commands/team_category_commands.hpp"

#include "cloud/auth/with_session.hpp"
#include "cloud/team/team_audit.hpp"
#include "cloud/team/team_category.hpp"
#include "cloud/team/team_changes.hpp"
#include "cloud/team/team_requests.hpp"
#include "vault/entry_search.hpp"

namespace tolvarium::commands {
CommandResult<nlohmann::ordered_json> team_create_category(const std::string& name, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto key_text = make_team_key_text();
    auto owner = fetch_current_user_id(client, token);
    if (!owner) return std::unexpected(owner.error().text());
    nlohmann::json body = {{"enc_key", key_text}, {"name", name}, {"owner_id", *owner}};
    auto row = create_team_category(client, token, body);
    if (!row) return std::unexpected(row.error().text());
    // A row without its id is no category (another service's answer): every later command on it
    // would name no category.
    if (read_json_string(*row, "id").empty()) return std::unexpected(CloudError::server("Categoría sin id").text());
    auto category = TeamCategory::from_json(*row);
    track_team_change(state, "team_create_category");
    return category.to_json();
}

CommandResult<nlohmann::ordered_json> team_list_categories(SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto rows = list_team_categories(client, token);
    if (!rows) return std::unexpected(rows.error().text());
    sort_by_time(*rows, "created_at");
    auto out = nlohmann::ordered_json::array();
    for (const auto& row : *rows) out.push_back(TeamCategory::from_json(row).to_json());
    return out;
}

CommandResult<void> team_rename_category(const std::string& category_id, const std::string& new_name,
                                         SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto renamed = rename_team_category(client, token, category_id, trim_white_space(new_name));
    if (!renamed) return std::unexpected(renamed.error().text());
    track_team_change(state, "team_rename_category");
    return {};
}

CommandResult<void> team_delete_category(const std::string& category_id, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto deleted = delete_team_category(client, token, category_id);
    if (!deleted) return std::unexpected(deleted.error().text());
    track_team_change(state, "team_delete_category");
    return {};
}

CommandResult<nlohmann::ordered_json> team_list_audit_log(const std::string& category_id, std::optional<std::uint32_t> limit,
                                                          SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto rows = fetch_category_rows(client, token, TeamCategoryTable::AuditLog, category_id, "listar registro team");
    if (!rows) return std::unexpected(rows.error().text());
    sort_by_time(*rows, "created_at", /*newest_first=*/true);
    auto& items = rows->get_ref<nlohmann::json::array_t&>();
    if (items.size() > limit.value_or(100)) items.resize(limit.value_or(100));
    auto out = nlohmann::ordered_json::array();
    for (const auto& row : *rows) out.push_back(team_audit_entry(row));
    return out;
}

}  // namespace tolvarium::commands
