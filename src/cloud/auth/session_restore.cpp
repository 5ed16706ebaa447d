#include "cloud/auth/session_restore.hpp"

#include "cloud/account/account_half.hpp"
#include "cloud/account/password_grant.hpp"
#include "cloud/auth/password_change_services.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "vault/key_chain.hpp"

#include <future>

#include "cloud/auth/account_activation.hpp"
#include "cloud/auth/mfa_factors.hpp"
#include "cloud/auth/pending_second_factor.hpp"
#include "cloud/auth/sign_in_cancellation.hpp"
#include "cloud/auth/sign_in_hooks.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/key_change_unlock.hpp"
#include "cloud/auth/session_expiry.hpp"
#include "cloud/auth/token_refresh.hpp"
#include "cloud/sync/pass_key_gate.hpp"
#include "support/logging.hpp"
#include "vault/key_check.hpp"
#include "vault/unlock_backoff.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

constexpr const char* kWrongPassword = "Contraseña incorrecta";
constexpr const char* kUnlockOvertaken = "El vault se bloqueó durante el desbloqueo. Vuelve a intentarlo.";

struct StoredSession {
    CloudSession session;   // empty access token
    bool has_verifier = false;
    UnlockAttempt attempt;  // already counted as a failure
    KeyTicket ticket;       // the key material and lock state the derivation starts from
};

// A verifier that can confirm a key: salt and a non-empty verifier stored. An empty one would
// let verify_key accept any password.
bool holds_checkable_verifier(Vault& vault) {
    return vault.is_initialized() && !vault.get_setting("verifier").value_or("").empty();
}

// Step one, under the lock: the back-off, the stored session, and the attempt counted.
std::expected<StoredSession, std::string> admit(Vault& vault, WallTime now) {
    if (auto refusal = backoff_refusal(vault, now)) return std::unexpected(std::move(*refusal));
    const auto setting = [&](const char* key) { return vault.get_setting(key).value_or(""); };
    StoredSession stored;
    stored.session.email = setting("cloud_email");
    if (stored.session.email.empty()) return std::unexpected(std::string("No hay sesión guardada"));
    stored.session.enc_salt = setting("cloud_enc_salt");
    stored.session.refresh_token = setting("cloud_refresh_token");
    if (stored.session.enc_salt.empty() || stored.session.refresh_token.empty()) {
        return std::unexpected(std::string("No hay sesión guardada — vuelve a iniciar sesión"));
    }
    stored.session.user_id = setting("cloud_user_id");
    stored.has_verifier = holds_checkable_verifier(vault);
    stored.ticket = vault.key_ticket();
    auto attempt = admit_unlock_attempt(vault, now);
    if (!attempt) return std::unexpected(std::move(attempt.error()));
    stored.attempt = *attempt;
    return stored;
}

// The stored session is still the one of the open file: nobody signed out, switched accounts or
// expired it while this unlock was talking to the backend.
bool still_stored(Vault& vault, const CloudSession& stored) {
    return vault.get_setting("cloud_refresh_token").value_or("") == stored.refresh_token &&
           vault.get_setting("cloud_user_id").value_or("") == stored.user_id &&
           vault.get_setting("cloud_email").value_or("") == stored.email;
}

bool backend_accepts(const std::string& email, const std::string& secret) {
    return password_grant_accepts(BackendClient::create(), email, secret);
}

// Whether the account's current key is `key`, read with a renewal of the stored session (whose new
// refresh token is kept, and taken into `stored`). No answer, or a refused renewal: false; only a
// file that moved on meanwhile is an error.
std::expected<bool, std::string> account_key_is(SharedVault& state, CloudSession& stored, const SecretKey& key) {
    const BackendClient client = BackendClient::create();
    auto renewed = renew_session(client, stored);
    if (!renewed) return false;
    if (!keep_renewed_refresh_token(state, stored.refresh_token, renewed->refresh_token)) {
        return std::unexpected(std::string("No hay sesión guardada — vuelve a iniciar sesión"));
    }
    stored.refresh_token = renewed->refresh_token;
    auto current = fetch_account_key_epoch(client, renewed->access_token, renewed->user_id);
    return current && current->key_check && key_matches_check(key, *current->key_check);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> restore_session(SharedVault& state, const std::string& password,
                                                                       const WallClock& clock) {
    auto log = module_logger("cloud");
    StoredSession stored;
    {
        auto admitted = admit(*state.lock(), clock());
        if (!admitted) return std::unexpected(std::move(admitted.error()));
        stored = std::move(*admitted);
    }
    const CloudSession& session = stored.session;

    // Without a verifier the backend must check the password anyway: both derivations then run
    // side by side.
    std::future<std::string> secret_ahead;
    if (!stored.has_verifier) {
        secret_ahead = std::async(std::launch::async, [&] { return derive_cloud_auth_secret(password, session.email); });
    }
    auto key = derive_vault_key(password, session.enc_salt);
    if (!key) {
        if (secret_ahead.valid()) secret_ahead.wait();
        withdraw_unlock_attempt(*state.lock(), stored.attempt);
        return std::unexpected(key.error().text());
    }

    bool accepted = false;
    bool own_change_to_finish = false;
    {
        auto vault = state.lock();
        if (stored.has_verifier) accepted = holds_checkable_verifier(*vault) && vault->verify_key(*key);
        own_change_to_finish = own_change_unfinished(*vault);
    }
    const bool accepted_locally = accepted;
    if (!accepted && own_change_to_finish) {
        // Only the new password opens a file whose own change is unfinished, whatever the backend
        // still accepts.
        key->wipe();
        if (secret_ahead.valid()) secret_ahead.wait();
        auto vault = state.lock();
        vault->log_access("restore_session_fail", kWrongPassword);
        settle_wrong_password(*vault, clock());
        return std::unexpected(std::string(kPasswordReplacedHere));
    }
    if (!accepted) {
        const std::string secret =
            secret_ahead.valid() ? secret_ahead.get() : derive_cloud_auth_secret(password, session.email);
        accepted = backend_accepts(session.email, secret);
    }
    // The account's key may already be this one while its password is still the previous one: a
    // change cut off between publishing its key and setting the password. The key's check value
    // is then the proof (as strong as the file's verifier), and this unlock finishes the change.
    bool account_to_follow = false;
    if (!accepted && !own_change_to_finish) {
        auto followed = account_key_is(state, stored.session, *key);
        if (!followed) {
            key->wipe();
            withdraw_unlock_attempt(*state.lock(), stored.attempt);
            return std::unexpected(std::move(followed.error()));
        }
        accepted = account_to_follow = *followed;
    }
    if (!accepted) {
        key->wipe();
        auto vault = state.lock();
        vault->log_access("restore_session_fail", kWrongPassword);
        settle_wrong_password(*vault, clock());
        return std::unexpected(std::string(kWrongPassword));
    }

    CloudSession to_install = session;
    bool offline = false;
    if (auto renewed = renew_session(BackendClient::create(), session)) {
        to_install = std::move(*renewed);
        // The backend has retired the sent token: the renewed one is kept whatever happens to
        // the rest of this unlock, or the next unlock would present a dead token.
        if (!keep_renewed_refresh_token(state, session.refresh_token, to_install.refresh_token)) {
            to_install.refresh_token = session.refresh_token;  // the file moved on; install checks that
        }
    } else if (renewed.error().kind() != CloudError::Kind::Message) {
        // No answer, or one that could not be read: the stored token may still be good.
        log->warn("vault_restore_session: refresh sin red ({}) — modo offline", renewed.error().detail());
        offline = true;
    } else {
        log->warn("vault_restore_session: refresh_token rechazado ({})", renewed.error().text());
        key->wipe();
        auto vault = state.lock();
        withdraw_unlock_attempt(*vault, stored.attempt);
        if (still_stored(*vault, session)) {
            clear_cloud_session_settings(*vault);
            vault->log_access("cloud_session_expired", "");
        }
        return std::unexpected(std::string("Tu sesión cloud ha caducado. Inicia sesión de nuevo."));
    }
    // What the file must still hold when the key goes in.
    CloudSession expected_stored = session;
    expected_stored.refresh_token = to_install.refresh_token;

    if (accepted_locally && !offline && !own_change_to_finish &&
        key_replaced_elsewhere(state, BackendClient::create(), to_install.access_token, to_install.user_id, *key)) {
        // The old password was right for this file, but the account moved on: the key is kept
        // aside for the unlock with the new password, which re-encrypts this file with it. The
        // renewed refresh token (stored above) is that unlock's way in.
        withdraw_unlock_attempt(*state.lock(), stored.attempt);
        return std::unexpected(std::string(kKeyChangedElsewhere));
    }

    // A key the file does not know yet opens the account's older keys: the file is brought
    // forward from whichever of them it is under.
    auto older_keys = std::make_shared<std::vector<SecretKey>>();
    if (!accepted_locally && !offline) {
        *older_keys = older_account_keys(BackendClient::create(), to_install.access_token, to_install.user_id, *key);
    }

    // An account with a verified factor opens only once the factor is verified.
    std::optional<std::string> factor;
    if (!offline) {
        auto factors = list_mfa_factors(BackendClient::create(), to_install.access_token);
        if (!factors) {
            key->wipe();
            withdraw_unlock_attempt(*state.lock(), stored.attempt);
            return std::unexpected(factors.error().text());
        }
        for (const MfaFactor& listed : *factors) {
            if (listed.is_verified()) {
                factor = listed.id;
                break;
            }
        }
    }

    // The install, now or after the verification: key and session into the vault.
    auto install = [key = std::make_shared<SecretKey>(std::move(*key)), stored_ticket = stored.ticket, expected_stored,
                    attempt = stored.attempt, accepted_locally, offline, older_keys,
                    own_change_to_finish = own_change_to_finish || account_to_follow,
                    password_copy = own_change_to_finish || account_to_follow ? password : std::string()](
                       SharedVault& shared, const CloudSession& installing) -> std::expected<void, std::string> {
        std::string finishing_check;
        {
            auto held = shared.lock();
            Vault& vault = *held;
            if (!vault.is_current(stored_ticket)) {
                // A lock or a master-password change came in meanwhile: a lock that answered
                // stays a lock, and a key from the old material must not go over the new.
                key->wipe();
                withdraw_unlock_attempt(vault, attempt);
                return std::unexpected(std::string(kUnlockOvertaken));
            }
            if (!still_stored(vault, expected_stored)) {
                // Another sign-in, a sign-out or an expiry changed the file meanwhile: what this
                // unlock checked no longer describes the open vault.
                key->wipe();
                withdraw_unlock_attempt(vault, attempt);
                return std::unexpected(std::string("No hay sesión guardada — vuelve a iniciar sesión"));
            }
            const KeyTicket before_install = vault.key_ticket();
            if (installing.refresh_token != expected_stored.refresh_token) {
                (void)vault.set_setting("cloud_refresh_token", installing.refresh_token);
            }
            if (!accepted_locally) {
                if (auto brought = bring_file_under_key(vault, *key, *older_keys); !brought) {
                    key->wipe();
                    withdraw_unlock_attempt(vault, attempt);
                    return std::unexpected(brought.error().text());
                }
            }
            if (own_change_to_finish) finishing_check = key_check_value(*key);
            auto set_up = vault.setup_with_key(std::move(*key), installing);
            record_unlock_move(vault, before_install);  // an unlock, which cancels no running sign-in
            if (!set_up) {
                withdraw_unlock_attempt(vault, attempt);
                return std::unexpected(set_up.error().text());
            }
            settle_unlock_success(vault);
            vault.log_access("unlock_ok", "");
            if (offline) {
                vault.set_sync_status(SyncStatus{SyncState::Idle, std::nullopt,
                                                 std::string("Sin conexión — los datos locales están disponibles")});
                return {};
            }
            vault.set_sync_status(SyncStatus{SyncState::Syncing, std::nullopt, std::nullopt});
        }
        if (own_change_to_finish) {
            auto finished = finish_account_half(shared, *make_account_password_change(), installing.access_token,
                                                installing.user_id, finishing_check, password_copy);
            if (!finished) {
                // This device opens with the new password; the account keeps the old one until
                // the next unlock gets through. No pass runs meanwhile (the journal stops them).
                module_logger("cloud")->warn("vault_restore_session: cambio de contraseña sin completar ({})",
                                             finished.error().text());
                shared.lock()->set_sync_status(SyncStatus{
                    SyncState::Error, std::nullopt,
                    "El cambio de contraseña maestra no se pudo completar en la cuenta: " + finished.error().text()});
                // Unlocked all the same; the journal keeps every pass off until the change is done.
            }
        }
        return {};
    };

    if (factor) {
        {
            auto vault = state.lock();
            settle_unlock_success(*vault);  // the password was right
            // No sync pass yet: the status must not stay "Syncing".
            vault->set_sync_status(SyncStatus{SyncState::Idle, std::nullopt, std::nullopt});
        }
        hold_for_second_factor(state, WaitingSignIn{to_install, stored.ticket, std::move(install)});
        return factor;
    }
    if (auto installed = install(state, to_install); !installed) return std::unexpected(installed.error());
    if (offline) return std::nullopt;
    run_sync_pass(BackendClient::create(), state, to_install.access_token, to_install.user_id);
    return std::nullopt;
}

}  // namespace tolvarium
