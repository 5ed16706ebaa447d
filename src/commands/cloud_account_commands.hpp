#pragma once
// The account commands of signing in and out and of unlocking through the stored session. Each
// but vault_get_stored_session_info runs as a task on the runtime and takes the Vault lock only for
// its own short steps; the key derivations and every backend request run with it released.

#include <optional>
#include <string>

#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// The e-mail address of the session stored in the open vault file (setting `cloud_email`), which
// tells the front end at start whether to show the unlock or the sign-in screen; none when it is
// absent, empty or unreadable. Answers at once under the Vault lock; never fails.
std::optional<std::string> vault_get_stored_session_info(SharedVault& state);

// Unlocks an account's vault with the master password (session_restore.hpp): the id of a
// verified second factor to challenge next, or null.
CommandResult<std::optional<std::string>> vault_restore_session(const std::string& password, SharedVault& state);

// Signs in with e-mail and master password and opens the account's vault (password_sign_in.hpp):
// the id of a verified second factor, or null after one sync pass.
CommandResult<std::optional<std::string>> cloud_login(const std::string& email, const std::string& password,
                                                      SharedVault& state);

// Ends the account's use on this device and returns to "vault.db" (sign_out.hpp); always null.
void cloud_logout(SharedVault& state);

}  // namespace tolvarium::commands
