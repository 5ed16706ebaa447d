#include "cloud/auth/with_session.hpp"
#include "cloud/account/account.hpp"

#include "cloud/auth/pending_second_factor.hpp"
#include "cloud/auth/token_expiry.hpp"
#include "cloud/auth/token_refresh.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {


std::expected<TokenAndBackend, std::string> token_and_backend(SharedVault& state) {
    auto token = with_session(state);
    if (!token) return std::unexpected(std::move(token.error()));
    return TokenAndBackend{std::move(*token), backend_of(state)};
}

}  // namespace

std::expected<std::string, std::string> with_session(SharedVault& state) {
    // A first-step session waiting for its factor serves no command that acts on the account.
    if (waiting_second_factor_session(state)) return std::unexpected(std::string(kVerifySecondFactorFirst));
    std::string user_id;
    {
        auto vault = state.lock();
        const auto& session = vault->session();
        if (!session) return std::unexpected(std::string(kNoCloudSession));
        if (!token_needs_refresh(session->access_token)) return session->access_token;
        user_id = session->user_id;
    }
    if (auto refreshed = refresh_now(state); !refreshed) {
        // Only a refusal by the backend ended the session; a lost reply kept it.
        if (refreshed.error().kind() != CloudError::Kind::Message) {
            return std::unexpected(std::string("Sin conexión. Comprueba tu internet e inténtalo de nuevo."));
        }
        return std::unexpected(std::string("Tu sesión cloud ha caducado. Inicia sesión de nuevo."));
    }
    auto vault = state.lock();
    const auto& session = vault->session();
    // A token of another account must never serve a command that started for this one.
    if (!session || session->access_token.empty() || session->user_id != user_id) {
        return std::unexpected(std::string("Sesión perdida tras refresh"));
    }
    return session->access_token;
}

std::expected<ProfileSession, std::string> with_profile_session(SharedVault& state) {
    auto token = with_session(state);
    if (!token) return std::unexpected(std::move(token.error()));
    std::string user_id;
    {
        auto vault = state.lock();
        if (!vault->session()) return std::unexpected(std::string(kNoCloudSession));
        user_id = vault->session()->user_id;
    }
    return ProfileSession{std::move(*token), std::move(user_id), backend_of(state)};
}

std::expected<TokenAndBackend, std::string> with_mfa_session(SharedVault& state) {
    // A sign-in waiting for its factor has no session in the vault yet: its first-step token
    // serves the factor requests (the backend itself refuses it whatever needs the factor).
    if (auto waiting = waiting_second_factor_session(state)) {
        return TokenAndBackend{waiting->access_token, backend_of(state)};
    }
    return token_and_backend(state);
}

std::expected<TokenAndBackend, std::string> with_team_session(SharedVault& state) { return token_and_backend(state); }

}  // namespace tolvarium
