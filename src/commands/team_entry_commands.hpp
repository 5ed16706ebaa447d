#pragma once
// The entries of a team category: add, update, delete, list. Each runs as a task: the session is
// read under the Vault lock (with_team_session), every backend request runs with the lock
// released. The category key comes from the page (the category's enc_key) and is decoded before
// anything is encrypted, decrypted or sent. The backend's policies decide who may change what;
// an update or delete that reaches no row is a failure, with no audit row and no telemetry.

#include <nlohmann/json.hpp>
#include <string>

#include "cloud/team/team_entry.hpp"
#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

namespace commands {

// The new TeamEntry (its secrets in clear, as the page shows them).
CommandResult<nlohmann::ordered_json> team_add_entry(const std::string& category_id, const std::string& enc_key,
                                                     const TeamEntryInput& entry, SharedVault& state);
// Replaces the entry's title and whole secret part; the row is chosen by `entryId` alone.
CommandResult<void> team_update_entry(const std::string& entry_id, const std::string& category_id,
                                      const std::string& enc_key, const TeamEntryInput& entry, SharedVault& state);
// Deletes the entry; the audit row names the deleted row's category and title.
CommandResult<void> team_delete_entry(const std::string& entry_id, const std::string& category_id,
                                      const std::string& title, SharedVault& state);
// Every entry of the category, oldest first, decrypted; [] when the backend refuses. One row that
// does not decrypt or read fails the whole list (Crypto or Server).
CommandResult<nlohmann::ordered_json> team_list_entries(const std::string& category_id, const std::string& enc_key,
                                                        SharedVault& state);

}  // namespace commands
}  // namespace tolvarium
