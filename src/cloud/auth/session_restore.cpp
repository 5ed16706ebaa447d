#include "cloud/auth/session_restore.hpp"
#include "cloud/account/account.hpp"

#include "cloud/account/stored_session_settings.hpp"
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
#include "cloud/account/sign_in_pass.hpp"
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
    stored.session.email = setting(kStoredEmail);
    if (stored.session.email.empty()) return std::unexpected(std::string("No hay sesión guardada"));
    stored.session.enc_salt = setting(kStoredEncSalt);
    stored.session.refresh_token = setting(kStoredRefreshToken);
    if (stored.session.enc_salt.empty() || stored.session.refresh_token.empty()) {
        return std::unexpected(std::string("No hay sesión guardada — vuelve a iniciar sesión"));
    }
    stored.session.user_id = setting(kStoredUserId);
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
    return vault.get_setting(kStoredRefreshToken).value_or("") == stored.refresh_token &&
           vault.get_setting(kStoredUserId).value_or("") == stored.user_id &&
           vault.get_setting(kStoredEmail).value_or("") == stored.email;
}

// Whether the account's current key is `key`, read with a renewal of the stored session (whose new
// refresh token is kept, and taken into `stored`). No answer, or a refused renewal: false; only a
// file that moved on meanwhile is an error.
std::expected<bool, std::string> account_key_is(const BackendApi& backend, SharedVault& state, CloudSession& stored,
                                               const SecretKey& key) {
    auto renewed = renew_session(backend, stored);
    if (!renewed) return false;
    if (!keep_renewed_refresh_token(state, stored.refresh_token, renewed->refresh_token)) {
        return std::unexpected(std::string("No hay sesión guardada — vuelve a iniciar sesión"));
    }
    stored.refresh_token = renewed->refresh_token;
    auto current = fetch_account_key_epoch(backend, renewed->access_token, renewed->user_id);
    return current && current->key_check && key_matches_check(key, *current->key_check);
}

// How a restore that ends early leaves the unlock back-off and the stored session.
enum class Settle {
    Nothing,        // nothing was counted yet
    Withdraw,       // the attempt proved nothing: its count is taken back
    WrongPassword,  // a wrong password: logged and counted
    Expired,        // the backend refused the stored session: it is deleted, the attempt taken back
};

struct Refusal {
    Settle settle;
    std::string text;
};

using Step = std::expected<void, Refusal>;

// One restore, as the steps of restore_session in their order. Each step answers a Refusal to
// end the restore; `refuse` is the one way out that settles it, under one holding of the lock.
class Restore {
public:
    Restore(SharedVault& state, const std::string& password, const WallClock& clock)
        : state_(state), password_(password), clock_(clock) {}

    std::expected<std::optional<std::string>, std::string> run() {
        Step done = admit_attempt();
        if (done) done = derive_key();
        if (done) done = check_password();
        if (done) done = renew_stored_session();
        if (done) done = refuse_when_replaced_elsewhere();
        if (done) open_older_keys();
        if (done) done = find_factor();
        if (!done) return std::unexpected(refuse(std::move(done.error())));
        return open();
    }

private:
    // Under the lock: the back-off, the stored session, and the attempt counted.
    Step admit_attempt() {
        auto admitted = admit(*state_.lock(), clock_());
        if (!admitted) return std::unexpected(Refusal{Settle::Nothing, std::move(admitted.error())});
        stored_ = std::move(*admitted);
        return {};
    }

    // Without a verifier the backend must check the password anyway: both derivations then run
    // side by side.
    Step derive_key() {
        if (!stored_.has_verifier) {
            secret_ahead_ = std::async(std::launch::async,
                                       [this] { return derive_cloud_auth_secret(password_, stored_.session.email); });
        }
        auto key = derive_vault_key(password_, stored_.session.enc_salt);
        if (!key) return std::unexpected(Refusal{Settle::Withdraw, key.error().text()});
        key_ = std::move(*key);
        return {};
    }

    // The file's verifier, else the backend's password grant, else the account's key check.
    Step check_password() {
        {
            auto vault = state_.lock();
            if (stored_.has_verifier) accepted_locally_ = holds_checkable_verifier(*vault) && vault->verify_key(*key_);
            own_change_to_finish_ = own_change_unfinished(*vault);
        }
        if (accepted_locally_) return {};
        // Only the new password opens a file whose own change is unfinished, whatever the backend
        // still accepts.
        if (own_change_to_finish_) return std::unexpected(Refusal{Settle::WrongPassword, kPasswordReplacedHere});
        const std::string secret =
            secret_ahead_.valid() ? secret_ahead_.get() : derive_cloud_auth_secret(password_, stored_.session.email);
        if (password_grant_accepts(backend_, stored_.session.email, secret)) return {};
        // The account's key may already be this one while its password is still the previous
        // one: a change cut off between publishing its key and setting the password. The key's
        // check value is then the proof (as strong as the file's verifier), and this unlock
        // finishes the change.
        auto followed = account_key_is(backend_, state_, stored_.session, *key_);
        if (!followed) return std::unexpected(Refusal{Settle::Withdraw, std::move(followed.error())});
        if (!*followed) return std::unexpected(Refusal{Settle::WrongPassword, kWrongPassword});
        account_to_follow_ = true;
        return {};
    }

    // The stored refresh token renewed; no answer means offline, a refusal ends the session.
    Step renew_stored_session() {
        const CloudSession& session = stored_.session;
        to_install_ = session;
        if (auto renewed = renew_session(backend_, session)) {
            to_install_ = std::move(*renewed);
            // The backend has retired the sent token: the renewed one is kept whatever happens to
            // the rest of this unlock, or the next unlock would present a dead token.
            if (!keep_renewed_refresh_token(state_, session.refresh_token, to_install_.refresh_token)) {
                to_install_.refresh_token = session.refresh_token;  // the file moved on; install checks that
            }
        } else if (renewed.error().kind() != CloudError::Kind::Message) {
            // No answer, or one that could not be read: the stored token may still be good.
            module_logger("cloud")->warn("vault_restore_session: refresh sin red ({}) — modo offline",
                                         renewed.error().detail());
            offline_ = true;
        } else {
            module_logger("cloud")->warn("vault_restore_session: refresh_token rechazado ({})", renewed.error().text());
            return std::unexpected(Refusal{Settle::Expired, "Tu sesión cloud ha caducado. Inicia sesión de nuevo."});
        }
        // What the file must still hold when the key goes in.
        expected_stored_ = session;
        expected_stored_.refresh_token = to_install_.refresh_token;
        return {};
    }

    // The old password was right for this file, but the account moved on: the key is kept aside
    // for the unlock with the new password, which re-encrypts this file with it. The renewed
    // refresh token (stored above) is that unlock's way in.
    Step refuse_when_replaced_elsewhere() {
        if (!accepted_locally_ || offline_ || own_change_to_finish_) return {};
        if (!key_replaced_elsewhere(state_, backend_, to_install_.access_token, to_install_.user_id,
                                    *key_)) {
            return {};
        }
        return std::unexpected(Refusal{Settle::Withdraw, kKeyChangedElsewhere});
    }

    // A key the file does not know yet opens the account's older keys: the file is brought
    // forward from whichever of them it is under.
    void open_older_keys() {
        older_keys_ = std::make_shared<std::vector<SecretKey>>();
        if (accepted_locally_ || offline_) return;
        *older_keys_ = older_account_keys(backend_, to_install_.access_token, to_install_.user_id, *key_);
    }

    // An account with a verified factor opens only once the factor is verified.
    Step find_factor() {
        if (offline_) return {};
        auto factors = list_mfa_factors(backend_, to_install_.access_token);
        if (!factors) return std::unexpected(Refusal{Settle::Withdraw, factors.error().text()});
        for (const MfaFactor& listed : *factors) {
            if (listed.is_verified()) {
                factor_ = listed.id;
                break;
            }
        }
        return {};
    }

    // The install now and the pass after it, or the install held for the second factor.
    std::expected<std::optional<std::string>, std::string> open() {
        SecondFactorCompletion install = make_install();
        if (factor_) {
            {
                auto vault = state_.lock();
                settle_unlock_success(*vault);  // the password was right
                // No sync pass yet: the status must not stay "Syncing".
                vault->set_sync_status(SyncStatus{SyncState::Idle, std::nullopt, std::nullopt});
            }
            hold_for_second_factor(state_, WaitingSignIn{to_install_, stored_.ticket, std::move(install)});
            return factor_;
        }
        if (auto installed = install(state_, to_install_); !installed) return std::unexpected(installed.error());
        if (offline_) return std::nullopt;
        run_sync_pass(backend_, state_, to_install_.access_token, to_install_.user_id);
        return std::nullopt;
    }

    // Key and session into the vault, now or after the verification.
    SecondFactorCompletion make_install() {
        const bool finishing = own_change_to_finish_ || account_to_follow_;
        return [key = std::make_shared<SecretKey>(std::move(*key_)), stored_ticket = stored_.ticket,
                expected_stored = expected_stored_, attempt = stored_.attempt, accepted_locally = accepted_locally_,
                offline = offline_, older_keys = older_keys_, own_change_to_finish = finishing,
                password_copy = finishing ? password_ : std::string()](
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
                    // Another sign-in, a sign-out or an expiry changed the file meanwhile: what
                    // this unlock checked no longer describes the open vault.
                    key->wipe();
                    withdraw_unlock_attempt(vault, attempt);
                    return std::unexpected(std::string("No hay sesión guardada — vuelve a iniciar sesión"));
                }
                const KeyTicket before_install = vault.key_ticket();
                if (installing.refresh_token != expected_stored.refresh_token) {
                    (void)vault.set_setting(kStoredRefreshToken, installing.refresh_token);
                }
                if (!accepted_locally) {
                    if (auto brought = bring_file_under_key(shared, vault, *key, *older_keys); !brought) {
                        key->wipe();
                        withdraw_unlock_attempt(vault, attempt);
                        return std::unexpected(brought.error().text());
                    }
                }
                if (own_change_to_finish) finishing_check = key_check_value(*key);
                auto set_up = vault.setup_with_key(std::move(*key), installing);
                record_unlock_move(shared, vault, before_install);  // an unlock, which cancels no running sign-in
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
            if (own_change_to_finish) finish_change_here(shared, installing, finishing_check, password_copy);
            return {};
        };
    }

    // The one way out of a restore that ends early: the key wiped, the attempt settled.
    std::string refuse(Refusal refusal) {
        if (key_) key_->wipe();
        if (secret_ahead_.valid()) secret_ahead_.wait();
        if (refusal.settle == Settle::Nothing) return std::move(refusal.text);
        auto vault = state_.lock();
        switch (refusal.settle) {
            case Settle::WrongPassword:
                vault->log_access("restore_session_fail", kWrongPassword);
                settle_wrong_password(*vault, clock_());
                break;
            case Settle::Expired:
                withdraw_unlock_attempt(*vault, stored_.attempt);
                if (still_stored(*vault, stored_.session)) {
                    clear_cloud_session_settings(*vault);
                    vault->log_access("cloud_session_expired", "");
                }
                break;
            case Settle::Withdraw:
            case Settle::Nothing:
                withdraw_unlock_attempt(*vault, stored_.attempt);
                break;
        }
        return std::move(refusal.text);
    }

    // This device opens with the new password; when the account's half cannot be finished now,
    // the account keeps the old one until the next unlock gets through, and the journal keeps
    // every pass off meanwhile.
    static void finish_change_here(SharedVault& shared, const CloudSession& installing, const std::string& check,
                                   const std::string& password) {
        auto finished = finish_account_half(shared, *make_account_password_change(shared), installing.access_token,
                                            installing.user_id, check, password);
        if (finished) return;
        module_logger("cloud")->warn("vault_restore_session: cambio de contraseña sin completar ({})",
                                     finished.error().text());
        shared.lock()->set_sync_status(SyncStatus{
            SyncState::Error, std::nullopt,
            "El cambio de contraseña maestra no se pudo completar en la cuenta: " + finished.error().text()});
    }

    SharedVault& state_;
    const std::string& password_;
    const WallClock& clock_;
    // One face for every request of this restore.
    const BackendApi& backend_ = backend_of(state_);
    StoredSession stored_;
    std::future<std::string> secret_ahead_;
    std::optional<SecretKey> key_;
    bool accepted_locally_ = false;
    bool own_change_to_finish_ = false;
    bool account_to_follow_ = false;
    bool offline_ = false;
    CloudSession to_install_;
    CloudSession expected_stored_;  // what the file must still hold when the key goes in
    std::shared_ptr<std::vector<SecretKey>> older_keys_;
    std::optional<std::string> factor_;
};

}  // namespace

std::expected<std::optional<std::string>, std::string> restore_session(SharedVault& state, const std::string& password,
                                                                       const WallClock& clock) {
    return Restore(state, password, clock).run();
}

}  // namespace tolvarium
