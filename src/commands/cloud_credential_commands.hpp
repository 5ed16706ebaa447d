#pragma once
// The commands that change the account's credentials: the password reset by mailed code and the
// two steps of the e-mail change (password_reset.hpp, email_change.hpp). Each runs as a task on the runtime.

#include <optional>
#include <string>

#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// Mails a recovery code; fails only on a 5xx or no reply.
CommandResult<void> cloud_forgot_password(const std::string& email, SharedVault& state);

// Sets the account password from the new master password, discards the account's synchronised
// entries and wipes the open file when it is that account's. An account with a second factor
// needs `factor_code` first (answered with kResetNeedsSecondFactor until it comes).
CommandResult<void> cloud_reset_password(const std::string& email, const std::string& otp,
                                         const std::string& new_password, const std::optional<std::string>& factor_code,
                                         SharedVault& state);

// Asks the backend to mail a code to another address for the account, after checking the current
// master password against the open vault; the account keeps its address and password meanwhile.
CommandResult<void> cloud_change_email(const std::string& new_email, const std::string& current_password,
                                       SharedVault& state);

// Confirms the move with the mailed code, then gives the account the password derived for the
// new address and records the address on this device; answers the new address.
CommandResult<std::string> cloud_confirm_email_change(const std::string& code, const std::string& current_password,
                                                      SharedVault& state);

}  // namespace tolvarium::commands
