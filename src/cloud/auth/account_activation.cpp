#include "cloud/auth/account_activation.hpp"

#include "cloud/auth/sign_in_hooks.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

std::expected<void, std::string> activate_account_vault(SharedVault& state, SignedInAccount account,
                                                        const ActivationSteps& own_steps) {
    SecretKey key = std::move(account.key);
    auto held = state.lock();
    Vault& vault = *held;
    if (auto switched = switch_user_database(vault, account.user_id); !switched) {
        key.wipe();
        return std::unexpected(switched.error());
    }
    if (auto set_up = vault.setup_with_key(std::move(key), account.session()); !set_up) {
        return std::unexpected(set_up.error().text());
    }
    vault.set_sync_status(SyncStatus{SyncState::Syncing, std::nullopt, std::nullopt});
    (void)vault.set_setting("cloud_email", account.email);
    (void)vault.set_setting("cloud_enc_salt", account.enc_salt);
    (void)vault.set_setting("cloud_refresh_token", account.refresh_token);
    (void)vault.set_setting("cloud_user_id", account.user_id);
    if (own_steps) own_steps(vault);
    return {};
}

std::optional<std::string> finish_sign_in(const BackendClient& client, SharedVault& state,
                                          const std::string& access_token, const std::string& user_id,
                                          const std::function<void()>& before_factor_handover) {
    return finish_sign_in(client, state, list_mfa_factors(client, access_token), access_token, user_id,
                          before_factor_handover);
}

std::optional<std::string> finish_sign_in(const BackendClient& client, SharedVault& state,
                                          const CloudResult<std::vector<MfaFactor>>& listed_factors,
                                          const std::string& access_token, const std::string& user_id,
                                          const std::function<void()>& before_factor_handover) {
    if (listed_factors) {
        for (const MfaFactor& factor : *listed_factors) {
            if (!factor.is_verified()) continue;
            if (before_factor_handover) before_factor_handover();
            return factor.id;
        }
    }
    run_sync_pass(client, state, access_token, user_id);
    return std::nullopt;
}

}  // namespace tolvarium
