#pragma once
// The team category commands and the audit list. Each runs as a task: the session is read under
// the Vault lock (with_team_session), every backend request runs with the lock released. The
// backend's policies decide who may do what; a change that reaches no row is a failure. The
// backend writes the audit trail itself. Lists read every page of rows (by key, team_requests.hpp)
// and answer them in their own order; a refused or unreadable
// list reply is a failure, never an empty list.

#include <cstdint>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_result.hpp"

namespace tolvarium {

struct SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// A new category with a fresh 32-byte key, owned by the signed-in account: its TeamCategory. An
// accepted reply whose row has no text id fails ("Error del servidor: Categoría sin id").
CommandResult<nlohmann::ordered_json> team_create_category(const std::string& name, SharedVault& state);
// The categories the account may read, oldest first.
CommandResult<nlohmann::ordered_json> team_list_categories(SharedVault& state);
// Renames to the trimmed `newName`; fails when no row was renamed.
CommandResult<void> team_rename_category(const std::string& category_id, const std::string& new_name,
                                         SharedVault& state);
// Deletes the category (its audit log goes with it); fails when no row was deleted.
CommandResult<void> team_delete_category(const std::string& category_id, SharedVault& state);
// The category's newest `limit` (100 when none) audit rows, newest first.
CommandResult<nlohmann::ordered_json> team_list_audit_log(const std::string& category_id, std::optional<std::uint32_t> limit,
                                                          SharedVault& state);

}  // namespace tolvarium::commands
