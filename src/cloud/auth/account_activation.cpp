#include "cloud/auth/account_activation.hpp"
#include "cloud/account/account.hpp"

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/key_change_unlock.hpp"
#include "cloud/auth/pending_key_change.hpp"
#include "cloud/auth/pending_second_factor.hpp"
#include "cloud/account/sign_in_pass.hpp"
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

// A password the backend took for an account already at another key (a change elsewhere not
// finished): nothing opens under the old key, and the session is kept for the new password.
std::optional<std::string> refuse_under_moved_key(const BackendApi& backend, SharedVault& state,
                                                  SignedInAccount& account) {
    if (!account_key_moved_on(backend, account.access_token, account.user_id, account.key)) return std::nullopt;
    keep_pending_change_session(state, normalize_email(account.email), account.session());
    account.key.wipe();
    return std::string(kSignInWithNewPassword);
}

}  // namespace

std::expected<void, std::string> activate_account_vault(SharedVault& state, SignedInAccount account,
                                                        const ActivationSteps& own_steps,
                                                        std::optional<KeyTicket> only_if_current,
                                                        std::optional<SignInStart> started) {
    SecretKey key = std::move(account.key);
    auto held = state.lock();
    Vault& vault = *held;
    if (only_if_current && !vault.is_current(*only_if_current)) {
        key.wipe();
        return std::unexpected(std::string("No hay sesión cloud activa"));
    }
    if (started && !sign_in_still_wanted(state, vault, *started)) {
        key.wipe();
        return std::unexpected(std::string(kSignInCancelled));
    }
    // Whatever this changes is an unlock's doing, which no running sign-in must take for a lock.
    struct RecordMove {
        SharedVault& state;
        Vault& vault;
        KeyTicket before;
        ~RecordMove() { record_unlock_move(state, vault, before); }
    } record{state, vault, vault.key_ticket()};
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
        if (auto brought = bring_file_under_key(state, vault, key); !brought) {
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
    (void)vault.set_setting(kStoredEmail, account.email);
    (void)vault.set_setting(kStoredEncSalt, account.enc_salt);
    (void)vault.set_setting(kStoredRefreshToken, account.refresh_token);
    (void)vault.set_setting(kStoredUserId, account.user_id);
    if (own_steps) own_steps(vault);
    return {};
}

SignInRequests request_sign_in_ahead(const BackendApi& backend, const std::string& access_token) {
    SignInRequests asked{list_mfa_factors(backend, access_token), std::nullopt};
    if (asked.factors && !first_verified_factor(asked.factors)) asked.listing = list_remote_entries(backend, access_token);
    return asked;
}

std::expected<std::optional<std::string>, std::string> complete_sign_in(const BackendApi& backend, SharedVault& state,
                                                                        SignInRequests asked, SignedInAccount account,
                                                                        ActivationSteps own_steps, SignInStart started) {
    if (!asked.factors) {
        account.key.wipe();
        return std::unexpected(asked.factors.error().text());
    }
    if (auto factor = first_verified_factor(asked.factors)) {
        KeyTicket ticket;
        {
            auto vault = state.lock();
            if (!sign_in_still_wanted(state, *vault, started)) {
                account.key.wipe();
                return std::unexpected(std::string(kSignInCancelled));
            }
            ticket = vault->key_ticket();
        }
        CloudSession first_step = account.session();
        hold_for_second_factor(
            state, WaitingSignIn{std::move(first_step), ticket,
                                 [account = std::move(account), own_steps = std::move(own_steps), ticket](
                                     SharedVault& shared, const CloudSession& verified) {
                                     SignedInAccount passed = account;
                                     passed.access_token = verified.access_token;
                                     passed.refresh_token = verified.refresh_token;
                                     const BackendApi& backend = backend_of(shared);
                                     if (auto refused = refuse_under_moved_key(backend, shared, passed)) {
                                         return std::expected<void, std::string>(std::unexpected(*refused));
                                     }
                                     return activate_account_vault(shared, std::move(passed), own_steps, ticket);
                                 }});
        return factor;
    }
    if (auto refused = refuse_under_moved_key(backend, state, account)) return std::unexpected(*refused);
    const std::string access_token = account.access_token;
    const std::string user_id = account.user_id;
    if (auto activated = activate_account_vault(state, std::move(account), own_steps, std::nullopt, started); !activated) {
        return std::unexpected(activated.error());
    }
    run_sync_pass(backend, state, access_token, user_id, std::move(asked.listing));
    return std::nullopt;
}

std::optional<std::string> finish_sign_in(const BackendApi& backend, SharedVault& state,
                                          const std::string& access_token, const std::string& user_id,
                                          const std::function<void()>& before_factor_handover) {
    return finish_sign_in(backend, state, SignInRequests{list_mfa_factors(backend, access_token), std::nullopt},
                          access_token, user_id, before_factor_handover);
}

std::optional<std::string> finish_sign_in(const BackendApi& backend, SharedVault& state, SignInRequests asked,
                                          const std::string& access_token, const std::string& user_id,
                                          const std::function<void()>& before_factor_handover) {
    if (!asked.factors) return std::nullopt;  // callers that must fail closed check the list first
    if (auto factor = first_verified_factor(asked.factors)) {
        if (before_factor_handover) before_factor_handover();
        return factor;
    }
    run_sync_pass(backend, state, access_token, user_id, std::move(asked.listing));
    return std::nullopt;
}

}  // namespace tolvarium
