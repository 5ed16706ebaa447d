#pragma once
// The commands behind the settings screen's extension tab: the token (both take the Vault lock for
// their run) and the service's status.

#include <string>

#include "browser_ext/ext_service_status.hpp"
#include "commands/command_result.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// The stored token of the open vault file (as stored, even when empty); when there is none,
// a new one, stored and answered. Never fails: a token that cannot be stored is still answered
// (and, not being stored, is refused by the service until the next call makes and stores another).
std::string get_extension_token(SharedVault& shared);

// A new token replacing the old one (which the service refuses from now on), with the
// access-log row "ext_token_reset" and an empty detail (best effort). A token that cannot be
// stored answers "Error de base de datos: {}" and the old token stays valid.
CommandResult<std::string> reset_extension_token(SharedVault& shared);

// Whether this program's extension service serves, and, when it lost its address to another
// program, who holds it now (asked again at each call: the other may have ended or been replaced
// since). Takes no lock; never fails.
ExtServiceStatus get_extension_service_status();

}  // namespace tolvarium::commands
