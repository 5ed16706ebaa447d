#include "cloud/auth/account_activation.hpp"
#include "cloud/account/account.hpp"

#include "cloud/account/account.hpp"
#include "cloud/account/opening_sequence.hpp"
#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/key_change_unlock.hpp"
#include "cloud/auth/pending_key_change.hpp"
#include "cloud/auth/pending_second_factor.hpp"
#include "cloud/account/sign_in_pass.hpp"
#include "cloud/sync/revision_gate.hpp"
#include "vault/database_file.hpp"
#include "vault/key_check.hpp"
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

namespace {

// Step 4 of the opening sequence for a sign-in: the account's file switched to, decided and
// brought forward, the key and session in. Answers what the file was.
std::expected<FileStanding, std::string> open_account_file(SharedVault& state, SignedInAccount account,
                                                           const ActivationSteps& own_steps,
                                                           std::optional<KeyTicket> only_if_current,
                                                           std::optional<SignInStart> started, const AccountKeys& keys) {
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
    const FileStanding standing = standing_of(vault, key, keys.key_is_accounts);
    if (auto refused = opening_refusal(standing, kSignInWithNewPassword)) {
        key.wipe();
        return std::unexpected(std::move(*refused));
    }
    if (auto brought = bring_account_file_forward(state, vault, key, standing, keys.older); !brought) {
        key.wipe();
        return std::unexpected(brought.error().text());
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
    return standing;
}

// Steps 3 to 6 for a sign-in, with a session that meets the account's assurance. A password the
// backend took for an account already at another key (a change elsewhere not finished) opens
// nothing: the session is kept for the sign-in with the new password.
std::expected<void, std::string> open_signed_in(const BackendApi& backend, SharedVault& state, SignedInAccount account,
                                                const ActivationSteps& own_steps,
                                                std::optional<KeyTicket> only_if_current,
                                                std::optional<SignInStart> started, const std::string& master_password,
                                                std::optional<RemoteListing> listing) {
    const AccountKeys keys = read_account_keys(backend, account.access_token, account.user_id, account.key);
    if (keys.key_is_accounts == false) {
        keep_pending_change_session(state, normalize_email(account.email), account.session());
        account.key.wipe();
        return std::unexpected(std::string(kSignInWithNewPassword));
    }
    const CloudSession session = account.session();
    const std::string key_check = key_check_value(account.key);
    auto standing = open_account_file(state, std::move(account), own_steps, only_if_current, started, keys);
    if (!standing) return std::unexpected(standing.error());
    // The address the grant took is the backend's own: nothing to finish there.
    finish_opening(backend, state, OpenedAccount{session, *standing, false, key_check, ""}, master_password);
    run_sync_pass(backend, state, session.access_token, session.user_id, std::move(listing));
    return {};
}

}  // namespace

std::expected<void, std::string> activate_account_vault(SharedVault& state, SignedInAccount account,
                                                        const ActivationSteps& own_steps,
                                                        std::optional<KeyTicket> only_if_current,
                                                        std::optional<SignInStart> started) {
    auto opened = open_account_file(state, std::move(account), own_steps, only_if_current, started, AccountKeys{});
    if (!opened) return std::unexpected(opened.error());
    return {};
}

std::expected<void, std::string> open_account_by_sign_in(const BackendApi& backend, SharedVault& state,
                                                         SignedInAccount account, const std::string& master_password,
                                                         const ActivationSteps& own_steps, SignInStart started) {
    return open_signed_in(backend, state, std::move(account), own_steps, std::nullopt, started, master_password,
                          std::nullopt);
}

SignInRequests request_sign_in_ahead(const BackendApi& backend, const std::string& access_token) {
    SignInRequests asked{list_mfa_factors(backend, access_token), std::nullopt};
    if (asked.factors && !first_verified_factor(asked.factors)) asked.listing = list_remote_entries(backend, access_token);
    return asked;
}

std::expected<std::optional<std::string>, std::string> complete_sign_in(const BackendApi& backend, SharedVault& state,
                                                                        SignInRequests asked, SignedInAccount account,
                                                                        const std::string& master_password,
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
                                 [account = std::move(account), own_steps = std::move(own_steps), ticket,
                                  master_password](SharedVault& shared, const CloudSession& verified) {
                                     SignedInAccount passed = account;
                                     passed.access_token = verified.access_token;
                                     passed.refresh_token = verified.refresh_token;
                                     return open_signed_in(backend_of(shared), shared, std::move(passed), own_steps,
                                                           ticket, std::nullopt, master_password, std::nullopt);
                                 }});
        return factor;
    }
    auto opened = open_signed_in(backend, state, std::move(account), own_steps, std::nullopt, started, master_password,
                                 std::move(asked.listing));
    if (!opened) return std::unexpected(opened.error());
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
