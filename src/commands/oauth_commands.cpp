#include "commands/oauth_commands.hpp"
#include "cloud/account/account.hpp"

#include "cloud/auth/account_secret.hpp"
#include "cloud/oauth/authorize_url.hpp"
#include "cloud/oauth/callback_server.hpp"
#include "cloud/oauth/oauth_vault_unlock.hpp"
#include "cloud/oauth/pkce.hpp"

namespace tolvarium::commands {

CommandResult<std::string> cloud_oauth_start(const std::string& provider, std::shared_ptr<OAuthShared> oauth,
                                             SharedVault& vault_state) {
    const std::optional<std::string_view> allowed = allowed_oauth_provider(provider);
    if (!allowed) return std::unexpected(std::string("Proveedor de inicio de sesión no admitido."));
    oauth->reset();
    const PkcePair pkce = generate_pkce_pair();
    const std::string state = generate_oauth_state();
    // The attempt is current before its server can be reached, so its callback is never refused.
    oauth->attempt.set(OAuthAttempt{state, pkce.code_verifier});
    auto port = start_oauth_callback_server(oauth, state);
    if (!port) {
        oauth->attempt.clear();
        return std::unexpected(std::move(port.error()));
    }
    return backend_authorize_url(backend_of(vault_state), *allowed, pkce.code_challenge, state, *port);
}

CommandResult<OAuthAwaitResult> cloud_oauth_await(OAuthShared& oauth, SharedVault& state) {
    return await_oauth_sign_in(oauth, backend_of(state));
}

void cloud_oauth_cancel(OAuthShared& oauth) {
    oauth.reset();
    oauth.error.set(std::string(kOAuthCancelled));
    oauth.announce_callback();
}

CommandResult<std::optional<std::string>> cloud_oauth_unlock(const std::string& vault_password,
                                                             const std::string& display_name,
                                                             const std::string& confirmed_email, OAuthShared& oauth,
                                                             SharedVault& state) {
    // Without a pending sign-in the unlock gives its own answer.
    if (const std::optional<PendingOAuth> pending = oauth.pending.get();
        pending && (normalize_email(confirmed_email).empty() ||
                    normalize_email(confirmed_email) != normalize_email(pending->email))) {
        return std::unexpected(std::string(kOAuthAccountNotConfirmed));
    }
    return unlock_oauth_vault(oauth, state, vault_password, display_name);
}

}  // namespace tolvarium::commands
