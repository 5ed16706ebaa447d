#include "cloud/auth/session_restore.hpp"

#include <future>

#include "cloud/auth/account_activation.hpp"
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

struct StoredSession {
    CloudSession session;   // empty access token
    bool has_verifier = false;
    UnlockAttempt attempt;  // already counted as a failure
    KeyTicket ticket;       // the key material and lock state the derivation starts from
};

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
    stored.has_verifier = vault.is_initialized();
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
    const BackendClient client = BackendClient::create();
    auto reply = client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"), std::nullopt,
                             nlohmann::json{{"email", email}, {"password", secret}});
    return reply && reply->is_success();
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
        if (stored.has_verifier) accepted = vault->is_initialized() && vault->verify_key(*key);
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
    if (!accepted) {
        key->wipe();
        auto vault = state.lock();
        vault->log_access("restore_session_fail", kWrongPassword);
        settle_wrong_password(*vault, clock());
        return std::unexpected(std::string(kWrongPassword));
    }

    CloudSession to_install = session;
    bool offline = false;
    std::string finishing_check;
    if (auto renewed = refresh_session(BackendClient::create(), session)) {
        to_install = std::move(*renewed);
    } else if (renewed.error().kind() == CloudError::Kind::Network) {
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
    if (accepted_locally && !offline && !own_change_to_finish &&
        key_replaced_elsewhere(state, BackendClient::create(), to_install.access_token, to_install.user_id, *key)) {
        // The old password was right for this file, but the account moved on: the key is kept
        // aside for the unlock with the new password, which re-encrypts this file with it. The
        // renewed refresh token is that unlock's way in.
        auto vault = state.lock();
        withdraw_unlock_attempt(*vault, stored.attempt);
        if (still_stored(*vault, session) && to_install.refresh_token != session.refresh_token) {
            (void)vault->set_setting("cloud_refresh_token", to_install.refresh_token);
        }
        return std::unexpected(std::string(kKeyChangedElsewhere));
    }

    {
        auto held = state.lock();
        Vault& vault = *held;
        if (!vault.is_current(stored.ticket)) {
            // A lock or a master-password change came in while the key was derived: a lock that
            // answered stays a lock, and a key from the old material must not go over the new.
            key->wipe();
            withdraw_unlock_attempt(vault, stored.attempt);
            return std::unexpected(std::string(kWrongPassword));
        }
        if (!still_stored(vault, session)) {
            // Another sign-in, a sign-out or an expiry changed the file meanwhile: what this
            // unlock checked no longer describes the open vault.
            key->wipe();
            withdraw_unlock_attempt(vault, stored.attempt);
            return std::unexpected(std::string("No hay sesión guardada — vuelve a iniciar sesión"));
        }
        if (!offline && to_install.refresh_token != session.refresh_token) {
            (void)vault.set_setting("cloud_refresh_token", to_install.refresh_token);
        }
        if (!accepted_locally) {
            if (auto brought = bring_file_under_key(vault, *key); !brought) {
                key->wipe();
                withdraw_unlock_attempt(vault, stored.attempt);
                return std::unexpected(brought.error().text());
            }
        }
        if (own_change_to_finish) finishing_check = key_check_value(*key);
        if (auto set_up = vault.setup_with_key(std::move(*key), to_install); !set_up) {
            withdraw_unlock_attempt(vault, stored.attempt);
            return std::unexpected(set_up.error().text());
        }
        settle_unlock_success(vault);
        if (offline) {
            vault.set_sync_status(
                SyncStatus{SyncState::Idle, std::nullopt, std::string("Sin conexión — los datos locales están disponibles")});
            return std::nullopt;
        }
        vault.set_sync_status(SyncStatus{SyncState::Syncing, std::nullopt, std::nullopt});
    }

    if (own_change_to_finish) {
        auto finished = finish_own_change(state, BackendClient::create(), to_install.access_token, to_install.user_id,
                                          session.email, password, finishing_check);
        if (!finished) {
            // This device opens with the new password; the account keeps the old one until the
            // next unlock gets through. No pass runs meanwhile (the journal stops them).
            log->warn("vault_restore_session: cambio de contraseña sin completar ({})", finished.error().text());
            state.lock()->set_sync_status(SyncStatus{
                SyncState::Error, std::nullopt,
                "El cambio de contraseña maestra no se pudo completar en la cuenta: " + finished.error().text()});
            return std::nullopt;
        }
    }

    // A factor still to verify means no sync pass yet: the status must not stay "Syncing".
    return finish_sign_in(BackendClient::create(), state, to_install.access_token, to_install.user_id, [&] {
        state.lock()->set_sync_status(SyncStatus{SyncState::Idle, std::nullopt, std::nullopt});
    });
}

}  // namespace tolvarium
