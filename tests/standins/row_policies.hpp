#pragma once
// Who may see and change which rows, as the backend's row policies decide. An empty account id
// is the anonymous key, which may do nothing.
//
// Own rows: vault_entries.user_id, user_profiles.id, password_sends.creator_id,
// discord_links.user_id (read and delete only; the worker writes links).
// Teams, by the caller's role in the category (team_members; the creator is "owner"):
//   categories   read: any member;  insert: as owner_id only;  rename/delete: owner
//   entries      read: any member;  insert/update/delete: owner or admin (insert as created_by)
//   members      read: any member;  delete: the owner on non-owners, anyone on their own
//                non-owner row (leaving); no insert or update (invitations and the role RPC)
//   invitations  read, insert, update, delete: owner
//   audit log    read: any member;  writes only through the log_team_action function
//
// Expects `ServiceState::mutex` held.

#include "service_state.hpp"
#include "table_schema.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace tolvarium::standins {

enum class Action { select, insert, update, remove };

// USING: may the account act on this existing row (select, update, delete)?
bool row_visible_for(ServiceState& state, const TableSpec& table, Action action, const std::string& uid,
                     const nlohmann::json& row);
// WITH CHECK: may the account write this new row content (insert, update)?
bool row_writable(ServiceState& state, const TableSpec& table, Action action, const std::string& uid,
                  const nlohmann::json& row);

// The account's role in a category: "owner", "admin", "member", or "" when not a member.
std::string team_role(ServiceState& state, const nlohmann::json& category_id, const std::string& uid);

}  // namespace tolvarium::standins
