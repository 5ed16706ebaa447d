#include "cloud/auth/session_restore.hpp"
#include "cloud/account/account.hpp"

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/account/held_previous_key.hpp"
#include "cloud/account/opening_sequence.hpp"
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
        }
        if (accepted_locally_) return {};
        // What the file is (this device's own change unfinished or overtaken, behind, an older
        // password) is decided once the account's key is read, after the second factor.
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
            // The rest of the sequence, the first pass included, runs with the verified session.
            hold_for_second_factor(state_, WaitingSignIn{to_install_, stored_.ticket,
                                                         [install = std::move(install), backend = &backend_](
                                                             SharedVault& shared, const CloudSession& verified) {
                                                             auto installed = install(shared, verified);
                                                             if (installed) {
                                                                 run_sync_pass(*backend, shared, verified.access_token,
                                                                               verified.user_id);
                                                             }
                                                             return installed;
                                                         }});
            return factor_;
        }
        if (auto installed = install(state_, to_install_); !installed) return std::unexpected(installed.error());
        if (offline_) return std::nullopt;
        run_sync_pass(backend_, state_, to_install_.access_token, to_install_.user_id);
        return std::nullopt;
    }

    // Steps 3 to 5 of the opening sequence (opening_sequence.hpp), now or after the verification,
    // with the session that meets the account's assurance: the account's key and chain read, the
    // file decided, brought forward and opened, then what the account still has to follow.
    SecondFactorCompletion make_install() {
        return [key = std::make_shared<SecretKey>(std::move(*key_)), stored_ticket = stored_.ticket,
                expected_stored = expected_stored_, attempt = stored_.attempt, offline = offline_,
                account_follows = account_to_follow_, backend = &backend_, clock = clock_,
                password_copy = password_, salted_with = stored_.session.email](
                   SharedVault& shared, const CloudSession& installing) -> std::expected<void, std::string> {
            AccountKeys keys;
            if (!offline) keys = read_account_keys(*backend, installing.access_token, installing.user_id, *key);
            FileStanding standing = FileStanding::Current;
            std::string key_check;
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
                standing = standing_of(vault, *key, keys.key_is_accounts);
                if (auto refused = opening_refusal(standing, kKeyChangedElsewhere)) {
                    if (standing == FileStanding::OlderPassword) {
                        // Right for this file, no longer the account's: kept aside for the unlock
                        // with the new password, which brings the file forward with it.
                        hold_previous_key(shared, vault.path(), *key);
                        withdraw_unlock_attempt(vault, attempt);
                    } else {
                        vault.log_access("restore_session_fail", kWrongPassword);
                        settle_wrong_password(vault, clock());
                    }
                    key->wipe();
                    return std::unexpected(std::move(*refused));
                }
                const KeyTicket before_install = vault.key_ticket();
                if (installing.refresh_token != expected_stored.refresh_token) {
                    (void)vault.set_setting(kStoredRefreshToken, installing.refresh_token);
                }
                if (auto brought = bring_account_file_forward(shared, vault, *key, standing, keys.older); !brought) {
                    key->wipe();
                    withdraw_unlock_attempt(vault, attempt);
                    return std::unexpected(brought.error().text());
                }
                key_check = key_check_value(*key);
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
            finish_opening(*backend, shared, OpenedAccount{installing, standing, account_follows, key_check, salted_with},
                           password_copy);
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

    SharedVault& state_;
    const std::string& password_;
    const WallClock& clock_;
    // One face for every request of this restore.
    const BackendApi& backend_ = backend_of(state_);
    StoredSession stored_;
    std::future<std::string> secret_ahead_;
    std::optional<SecretKey> key_;
    bool accepted_locally_ = false;
    bool account_to_follow_ = false;
    bool offline_ = false;
    CloudSession to_install_;
    CloudSession expected_stored_;  // what the file must still hold when the key goes in
    std::optional<std::string> factor_;
};

}  // namespace

std::expected<std::optional<std::string>, std::string> restore_session(SharedVault& state, const std::string& password,
                                                                       const WallClock& clock) {
    return Restore(state, password, clock).run();
}

}  // namespace tolvarium
