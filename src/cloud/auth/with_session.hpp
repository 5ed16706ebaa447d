#pragma once
// with_session: the one way a command obtains a usable access token for the held session,
// renewing it first when it expires within 30 seconds (refresh_now).
//
// Failure texts: "No hay sesión cloud activa" without a session; "Sin conexión. Comprueba tu
// internet e inténtalo de nuevo." when the renewal finds no network; "Tu sesión cloud ha
// caducado. Inicia sesión de nuevo." when it fails otherwise (the front end then returns to the
// sign-in screen); "Sesión perdida tras refresh" when the session went away (or now belongs to
// another account) meanwhile. Does not look at the lock state of the vault.
// The caller must not hold the Vault lock.

#include <expected>
#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

class SharedVault;

// The answer of every cloud command asked without a session.
inline constexpr const char* kNoCloudSession = "No hay sesión cloud activa";

std::expected<std::string, std::string> with_session(SharedVault& state);

// with_session, then the session's account id (taken again under the lock; "No hay sesión
// cloud activa" when it disappeared) and the vault state's backend. For the profile
// commands.
struct ProfileSession {
    std::string access_token;
    std::string user_id;
    const BackendApi& backend;  // the vault state's (cloud/account/account.hpp)
};
std::expected<ProfileSession, std::string> with_profile_session(SharedVault& state);

// with_session and the vault state's backend: for the second-factor and the team
// commands. For the second-factor commands, a sign-in waiting for its factor
// (pending_second_factor.hpp) gives its first-step token instead.
struct TokenAndBackend {
    std::string access_token;
    const BackendApi& backend;  // the vault state's (cloud/account/account.hpp)
};
std::expected<TokenAndBackend, std::string> with_mfa_session(SharedVault& state);
std::expected<TokenAndBackend, std::string> with_team_session(SharedVault& state);

}  // namespace tolvarium
