#pragma once
// Giving the second factor on a device that is already open: a device signed in before the
// account's factor was turned on holds a first-step session, which the backend no longer lets
// read or write the account's rows. The person types the authenticator's code where they are
// (the account panel, the main window's prompt) instead of signing out and in again.

#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_result.hpp"

namespace tolvarium {
class SharedVault;
}

namespace tolvarium::commands {

// The answer when the account has no verified factor to give.
inline constexpr const char* kNoVerifiedFactor = "Tu cuenta no tiene un segundo factor activo";

// With the vault unlocked and its session held: the account's first verified factor is
// challenged and verified with `code` exactly as the sign-in's factor step does (same requests,
// same refusal texts, access log mfa_verified), the session then carries the token the backend
// answered and the refresh token it issued is stored as a sign-in stores it. Right after, one
// whole pass runs, so that the edits this device held meanwhile go up; the answer is that pass's
// counters, or its error text. A refused code changes nothing and runs no pass. Errors: "El vault
// está bloqueado", "No hay sesión cloud activa", kNoVerifiedFactor, the factor's request texts.
CommandResult<nlohmann::ordered_json> cloud_mfa_raise_session(const std::string& code, SharedVault& state);

}  // namespace tolvarium::commands
