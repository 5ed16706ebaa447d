#pragma once
// The entries of a team category: add, update, delete, list. Each runs as a task: the session is
// read under the Vault lock (with_team_session), every backend request runs with the lock
// released. The category key comes from the page (the category's enc_key) and is decoded before
// anything is encrypted, decrypted or sent. The backend's policies decide who may change what;
// an update or delete that reaches no row is a failure, with no telemetry. Update and delete reach
// only an entry of the given category, so a page's key never seals an entry of another category.
// The backend writes the audit trail of every change itself; lists read every page of rows, and
// a refused or unreadable list reply is a failure, never an empty list.

#include <nlohmann/json.hpp>
#include <string>

#include "cloud/team/team_entry.hpp"
#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// The new TeamEntry (its secrets in clear, as the page shows them).
CommandResult<nlohmann::ordered_json> team_add_entry(const std::string& category_id, const std::string& enc_key,
                                                     const TeamEntryInput& entry, SharedVault& state);
// Replaces the entry's title and whole secret part of the entry `entryId` of `categoryId`.
CommandResult<void> team_update_entry(const std::string& entry_id, const std::string& category_id,
                                      const std::string& enc_key, const TeamEntryInput& entry, SharedVault& state);
// Deletes the entry `entryId` of `categoryId` (`title` is no longer needed: the audit row names
// the deleted row's own title).
CommandResult<void> team_delete_entry(const std::string& entry_id, const std::string& category_id,
                                      const std::string& title, SharedVault& state);
// Every entry of the category, oldest first, decrypted. One row that does not decrypt or read
// fails the whole list (Crypto or Server).
CommandResult<nlohmann::ordered_json> team_list_entries(const std::string& category_id, const std::string& enc_key,
                                                        SharedVault& state);

}  // namespace tolvarium::commands
