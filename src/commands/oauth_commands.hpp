#pragma once
// The commands of the browser sign-in, in the order the front end calls them (and the one that
// ends it early). Each runs as
// a task on the runtime; they share one attempt through OAuthShared (cloud/oauth/).

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/oauth/code_exchange.hpp"
#include "cloud/oauth/oauth_shared.hpp"
#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// Starts a new attempt for an allow-listed provider ("google"; anything else: "Proveedor de
// inicio de sesión no admitido.", nothing changed): discards the previous attempt's values,
// makes a new PKCE pair and `state`, starts the loopback callback server and answers the
// authorize URL that the front end opens in the system browser. A port that cannot be bound:
// "No se pudo reservar un puerto para OAuth: {}" (the attempt then stays empty).
CommandResult<std::string> cloud_oauth_start(const std::string& provider, std::shared_ptr<OAuthShared> oauth,
                                             SharedVault& state);

// Waits for the callback and exchanges its code (cloud/oauth/code_exchange.hpp).
CommandResult<OAuthAwaitResult> cloud_oauth_await(OAuthShared& oauth, SharedVault& state);

// The user stopped waiting for the browser: the attempt is forgotten, so a callback that still
// comes is refused as an older attempt's and its code is never exchanged; a wait that runs ends
// with kOAuthCancelled, and the attempt's callback servers stop. Never fails.
inline constexpr std::string_view kOAuthCancelled = "Inicio de sesión con el navegador cancelado.";
void cloud_oauth_cancel(OAuthShared& oauth);

// Any program on the machine that reads the authorize address can complete the attempt with
// an account of its own, so the account that came back is the user's only once the user has
// seen its e-mail and said so: `confirmed_email` is the e-mail the page showed and the user
// confirmed, and must be the pending sign-in's (trimmed, case ignored). Otherwise
// kOAuthAccountNotConfirmed, with the pending sign-in kept and nothing else changed.
inline constexpr const char* kOAuthAccountNotConfirmed =
    "Confirma la cuenta con la que has iniciado sesión antes de abrir el vault.";

// Opens or creates the account's vault with the vault password (cloud/oauth/oauth_vault_unlock.hpp):
// the id of a verified second factor, or null after one sync pass.
CommandResult<std::optional<std::string>> cloud_oauth_unlock(const std::string& vault_password,
                                                             const std::string& display_name,
                                                             const std::string& confirmed_email, OAuthShared& oauth,
                                                             SharedVault& state);

}  // namespace tolvarium::commands
