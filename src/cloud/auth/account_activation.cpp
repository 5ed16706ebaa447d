#include "cloud/auth/account_activation.hpp"

#include "cloud/auth/key_change_unlock.hpp"
#include "cloud/auth/sign_in_hooks.hpp"
#include "cloud/sync/revision_gate.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

namespace {

std::optional<std::string> first_verified_factor(const CloudResult<std::vector<MfaFactor>>& factors) {
    if (!factors) return std::nullopt;
    for (const MfaFactor& factor : *factors) {
        if (factor.is_verified()) return factor.id;
    }
    return std::nullopt;
}

}  // namespace

std::expected<void, std::string> activate_account_vault(SharedVault& state, SignedInAccount account,
                                                        const ActivationSteps& own_steps) {
    SecretKey key = std::move(account.key);
    auto held = state.lock();
    Vault& vault = *held;
    if (auto switched = switch_user_database(vault, account.user_id); !switched) {
        key.wipe();
        return std::unexpected(switched.error());
    }
    if (vault.is_initialized() && !vault.verify_key(key)) {
        // The backend accepted a password whose key this file's verifier refuses.
        if (own_change_unfinished(vault)) {
            key.wipe();
            return std::unexpected(std::string(kPasswordReplacedHere));
        }
        if (auto brought = bring_file_under_key(vault, key); !brought) {
            key.wipe();
            return std::unexpected(brought.error().text());
        }
    }
    if (auto set_up = vault.setup_with_key(std::move(key), account.session()); !set_up) {
        return std::unexpected(set_up.error().text());
    }
    vault.set_sync_status(SyncStatus{SyncState::Syncing, std::nullopt, std::nullopt});
    // A sign-in's pass lists everything, whatever an earlier pass on this file saw.
    forget_sync_revisions(vault);
    (void)vault.set_setting("cloud_email", account.email);
    (void)vault.set_setting("cloud_enc_salt", account.enc_salt);
    (void)vault.set_setting("cloud_refresh_token", account.refresh_token);
    (void)vault.set_setting("cloud_user_id", account.user_id);
    if (own_steps) own_steps(vault);
    return {};
}

SignInRequests request_sign_in_ahead(const BackendClient& client, const std::string& access_token) {
    SignInRequests asked{list_mfa_factors(client, access_token), std::nullopt};
    if (!first_verified_factor(asked.factors)) asked.listing = list_remote_entries(client, access_token);
    return asked;
}

std::optional<std::string> finish_sign_in(const BackendClient& client, SharedVault& state,
                                          const std::string& access_token, const std::string& user_id,
                                          const std::function<void()>& before_factor_handover) {
    return finish_sign_in(client, state, SignInRequests{list_mfa_factors(client, access_token), std::nullopt},
                          access_token, user_id, before_factor_handover);
}

std::optional<std::string> finish_sign_in(const BackendClient& client, SharedVault& state, SignInRequests asked,
                                          const std::string& access_token, const std::string& user_id,
                                          const std::function<void()>& before_factor_handover) {
    if (auto factor = first_verified_factor(asked.factors)) {
        if (before_factor_handover) before_factor_handover();
        return factor;
    }
    run_sync_pass(client, state, access_token, user_id, std::move(asked.listing));
    return std::nullopt;
}

}  // namespace tolvarium
