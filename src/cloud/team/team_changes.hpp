#pragma once
// The team requests of the team commands, each answering what the command needs: the rows of a
// list (every page, see fetch_all_pages), the row a create stored, or nothing for a change that
// reached its row. A refusal is map_table_error with the action's label; a change the policies
// filtered to no row is the Message error the command shows (the backend checks every role,
// the client none).

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

// The categories the account sees, and one category's rows of `table`.
CloudResult<nlohmann::json> list_team_categories(const BackendApi& backend, const std::string& access_token);
CloudResult<nlohmann::json> list_team_members(const BackendApi& backend, const std::string& access_token,
                                              const std::string& category_id);

// The stored row of a new category; a Server error when the reply holds none.
CloudResult<nlohmann::json> create_team_category(const BackendApi& backend, const std::string& access_token,
                                                 const nlohmann::json& row);
CloudResult<void> rename_team_category(const BackendApi& backend, const std::string& access_token,
                                       const std::string& category_id, const std::string& name);
CloudResult<void> delete_team_category(const BackendApi& backend, const std::string& access_token,
                                       const std::string& category_id);

CloudResult<void> update_team_entry(const BackendApi& backend, const std::string& access_token,
                                    const std::string& entry_id, const std::string& category_id,
                                    const nlohmann::json& fields);
CloudResult<void> delete_team_entry(const BackendApi& backend, const std::string& access_token,
                                    const std::string& entry_id, const std::string& category_id);

// The stored invitation (a new one, or the one the address already had in the category).
CloudResult<nlohmann::json> upsert_team_invitation(const BackendApi& backend, const std::string& access_token,
                                                   const nlohmann::json& row);
CloudResult<void> revoke_team_invitation(const BackendApi& backend, const std::string& access_token,
                                         const std::string& invitation_id, const std::string& category_id);

// The backend function answers {"error": text} for a change it refuses: a Server error with it.
CloudResult<void> set_team_member_role(const BackendApi& backend, const std::string& access_token,
                                       const std::string& category_id, const std::string& member_id,
                                       const std::string& role);
CloudResult<void> remove_team_member(const BackendApi& backend, const std::string& access_token,
                                     const std::string& category_id, const std::string& member_id);
// Anything but a true answer is the Message error that the account is no member or the owner.
CloudResult<void> leave_team_category(const BackendApi& backend, const std::string& access_token,
                                      const std::string& category_id);

}  // namespace tolvarium
