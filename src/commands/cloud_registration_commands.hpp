#pragma once
// The registration commands (registration.hpp). Each runs as a task on the runtime; requests and
// key derivations run with the Vault lock released.

#include <string>

#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// Mails a registration code to the address; fails only on a 5xx or no reply.
CommandResult<void> cloud_send_signup_otp(const std::string& email, SharedVault& state);

// Checks the code, sets the new account's password and salt, opens its empty vault and runs one
// sync pass; an address whose account already has a salt is refused, with nothing changed.
CommandResult<void> cloud_complete_registration(const std::string& email, const std::string& otp,
                                                const std::string& password, const std::string& display_name,
                                                SharedVault& state);

// The one-call sign-up (not used by the interface).
CommandResult<void> cloud_register(const std::string& email, const std::string& password,
                                   const std::string& display_name, SharedVault& state);

}  // namespace tolvarium::commands
