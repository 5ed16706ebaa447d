#include "row_policies.hpp"

#include "table_store.hpp"

namespace tolvarium::standins {

using nlohmann::json;

std::string team_role(ServiceState& state, const json& category_id, const std::string& uid) {
    if (uid.empty() || !category_id.is_string()) return {};
    const TableSpec& members = *find_table("team_members");
    for (const auto& row : load_rows(state, members)) {
        if (row.doc["team_category_id"] == category_id && row.doc["member_id"] == uid) {
            return row.doc["role"].get<std::string>();
        }
    }
    return {};
}

namespace {

bool own(const json& row, const char* column, const std::string& uid) {
    return row.value(column, json()) == uid;
}

bool is_writer(const std::string& role) { return role == "owner" || role == "admin"; }

}  // namespace

bool row_visible_for(ServiceState& state, const TableSpec& table, Action action, const std::string& uid,
                     const json& row) {
    if (uid.empty()) return false;
    const std::string& name = table.name;
    if (name == "vault_entries") return own(row, "user_id", uid);
    if (name == "user_profiles") return own(row, "id", uid);
    if (name == "password_sends") return own(row, "creator_id", uid);
    if (name == "discord_links") return action != Action::update && own(row, "user_id", uid);
    if (name == "team_categories") {
        const std::string role = team_role(state, row["id"], uid);
        return action == Action::select ? !role.empty() : role == "owner";
    }
    const std::string role = team_role(state, row.value(table.category_column, json()), uid);
    if (name == "team_entries") return action == Action::select ? !role.empty() : is_writer(role);
    if (name == "team_members") {
        if (action == Action::select) return !role.empty();
        if (action != Action::remove || row["role"] == "owner") return false;
        return role == "owner" || own(row, "member_id", uid);
    }
    if (name == "team_invitations") return role == "owner";
    if (name == "team_audit_log") return action == Action::select && !role.empty();
    return false;
}

bool row_writable(ServiceState& state, const TableSpec& table, Action action, const std::string& uid,
                  const json& row) {
    if (uid.empty()) return false;
    const std::string& name = table.name;
    if (name == "vault_entries") return own(row, "user_id", uid);
    if (name == "user_profiles") return own(row, "id", uid);
    if (name == "password_sends") return own(row, "creator_id", uid);
    if (name == "team_categories") {
        return action == Action::insert ? own(row, "owner_id", uid) : team_role(state, row["id"], uid) == "owner";
    }
    const std::string role = team_role(state, row.value(table.category_column, json()), uid);
    if (name == "team_entries") return is_writer(role) && (action != Action::insert || own(row, "created_by", uid));
    if (name == "team_invitations") return role == "owner";
    return false;  // discord_links, team_members, team_audit_log: not written by clients
}

}  // namespace tolvarium::standins
