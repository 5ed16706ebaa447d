#include "cloud/auth/password_reset.hpp"

#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "cloud/account/account.hpp"
#include "cloud/account/held_for_address.hpp"
#include "cloud/auth/account_password.hpp"
#include "cloud/auth/account_salt.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/mailed_codes.hpp"
#include "cloud/auth/mfa_factors.hpp"
#include "cloud/auth/second_factor.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/recovery/recovery_copy.hpp"
#include "cloud/auth/session_expiry.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/json_text.hpp"
#include "vault/database_file.hpp"
#include "vault/key_check.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

namespace fs = std::filesystem;

CloudResult<void> discard_remote_entries(const BackendApi& backend, const std::string& access_token,
                                         const std::string& user_id) {
    auto reply =
        require_success(backend.delete_all_entries(access_token, user_id), "borrado de las entradas sincronizadas");
    if (!reply) return std::unexpected(reply.error());
    return {};
}

// Every device compares its key with the account's key check value before a pass writes. Left
// naming the forgotten key, it would make the first pass after the next sign-in take the new key
// for a stale one and refuse to sync. An account without a salt has no vault yet: its first
// sign-in chooses salt and key check together.
CloudResult<void> publish_new_key_check(const BackendApi& backend, const std::string& access_token,
                                        const UserPayload& user, const std::string& new_master_password) {
    auto salt = find_account_salt(backend, access_token, user.id, user.enc_salt());
    if (!salt) return std::unexpected(salt.error());
    if (salt->empty()) return {};
    auto key = derive_vault_key(new_master_password, *salt);
    if (!key) return std::unexpected(CloudError::crypto(key.error().detail()));
    return publish_account_key_check(backend, access_token, user.id, key_check_value(*key));
}

// "vault-{id}.db" beside "vault.db"; none for an id that may not name a file.
std::optional<std::string> account_file_path(const std::string& user_id) {
    if (!is_plain_account_id(user_id)) return std::nullopt;
    auto default_path = resolve_db_path();
    if (!default_path) return std::nullopt;
    return (fs::path(*default_path).parent_path() / ("vault-" + user_id + ".db")).string();
}

// The open file is recognised by what it is on disk, not by its settings: a file whose session
// expired has lost cloud_user_id but is still the account's, and "vault.db" records the last
// account's id without being its file.
bool is_open_file(Vault& vault, const std::string& path) {
    const std::string open = vault.path();
    std::error_code ec;
    return !open.empty() && fs::equivalent(open, path, ec);
}

// The account's file while another one is open: wiped through a connection of its own, so that
// the open vault (its key, session and file) is not touched. A missing file is not created.
void wipe_closed_file(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) return;
    auto conn = Connection::open_existing(path);
    if (!conn) return;
    Vault closed(std::move(*conn));
    (void)closed.reset();
}

// The reset waiting for its factor is kept in the vault state's Account, one at a time.
std::optional<WaitingReset> take_waiting_reset(SharedVault& state, const std::string& email) {
    Account& account = account_of(state);
    return take_held_for(account.reset_mutex, account.waiting_reset, email, kResetFactorWait);
}

void hold_waiting_reset(SharedVault& state, WaitingReset held) {
    Account& account = account_of(state);
    keep_held(account.reset_mutex, account.waiting_reset, std::move(held));
}

// The account's verified factor, "" when it has none. A list that cannot be read is an error:
// a reset must never go on at the first level for an account that has one.
CloudResult<std::string> verified_factor_of(const BackendApi& backend, const std::string& access_token) {
    auto factors = list_mfa_factors(backend, access_token);
    if (!factors) return std::unexpected(factors.error());
    for (const MfaFactor& factor : *factors) {
        if (factor.is_verified()) return factor.id;
    }
    return std::string();
}

// Challenge and verification of the factor with the first-step token: the session of level 2.
CloudResult<std::string> pass_second_factor(const BackendApi& backend, const std::string& access_token,
                                            const std::string& factor_id, const std::string& code) {
    auto challenge = require_success(backend.challenge_factor(access_token, factor_id), "crear challenge MFA");
    if (!challenge) return std::unexpected(challenge.error());
    const auto challenge_id = text_member(read_reply_json(challenge->body).value_or(nlohmann::json()), "id");
    if (challenge_id.empty()) return std::unexpected(CloudError::server("MFA challenge sin ID"));
    auto verified =
        require_success(backend.verify_factor(access_token, factor_id, challenge_id, code), "verificar código 2FA");
    if (!verified) return std::unexpected(verified.error());
    const auto raised = text_member(read_reply_json(verified->body).value_or(nlohmann::json()), "access_token");
    if (raised.empty()) return std::unexpected(CloudError::server("MFA verify sin access_token"));
    return raised;
}

}  // namespace

std::expected<void, std::string> send_recovery_code(const std::string& email) {
    const HttpBackendApi backend = HttpBackendApi::from_environment();
    // The reset's own request: /otp would mail a sign-in code instead, and make an account for
    // an address that has none.
    auto sent = request_recovery_mail(backend, {{"email", normalize_email(email)}}, "envío de email de recuperación");
    if (!sent) return std::unexpected(sent.error().text());
    return {};
}

std::expected<void, std::string> reset_account_password(const std::string& email, const std::string& code,
                                                        const std::string& new_master_password, SharedVault& state,
                                                        const std::optional<std::string>& factor_code) {
    const HttpBackendApi backend = HttpBackendApi::from_environment();
    const std::string normalized = normalize_email(email);
    std::optional<TokenResponse> token;
    std::string factor_id;
    if (auto waiting = factor_code ? take_waiting_reset(state, normalized) : std::nullopt) {
        token = std::move(waiting->token);
        factor_id = std::move(waiting->factor_id);
    } else {
        auto checked = check_mailed_code(backend, normalized, code, "recovery");
        if (!checked) return std::unexpected(checked.error().text());
        token = std::move(*checked);
        auto factor = verified_factor_of(backend, token->access_token);
        if (!factor) return std::unexpected(factor.error().text());
        factor_id = std::move(*factor);
    }
    // An account with a second factor is reset only by a session that passed it: nothing of the
    // account changes on the mailed code alone.
    if (!factor_id.empty()) {
        if (!factor_code) {
            hold_waiting_reset(state, {normalized, *token, factor_id, std::chrono::steady_clock::now()});
            return std::unexpected(std::string(kResetNeedsSecondFactor));
        }
        auto raised = pass_second_factor(backend, token->access_token, factor_id, *factor_code);
        if (!raised) {
            // A mistyped code may be typed again with the same session.
            hold_waiting_reset(state, {normalized, *token, factor_id, std::chrono::steady_clock::now()});
            return std::unexpected(raised.error().text());
        }
        token->access_token = std::move(*raised);
    }
    if (auto updated = update_account_password(backend, token->access_token, token->user.email, new_master_password);
        !updated) {
        return std::unexpected(updated.error().text());
    }
    if (auto discarded = discard_remote_entries(backend, token->access_token, token->user.id); !discarded) {
        return std::unexpected(discarded.error().text());
    }
    if (auto published = publish_new_key_check(backend, token->access_token, token->user, new_master_password);
        !published) {
        return std::unexpected(published.error().text());
    }
    // The account's recovery codes give back the forgotten password: retired, they say so when
    // used. Best effort: a code that slipped through recovers a password that no longer signs in.
    (void)clear_recovery_copy(backend, token->access_token, token->user.id);

    auto vault = state.lock();
    // Only the reset account's own file holds entries under the forgotten key; whichever file is
    // open stays as it is when it is another account's or the device's own.
    if (const auto own_file = account_file_path(token->user.id)) {
        if (is_open_file(*vault, *own_file)) {
            (void)vault->reset();
            clear_cloud_session_settings(*vault);
        } else {
            wipe_closed_file(*own_file);
        }
    }
    track_event(*vault, "feature_used", {{"name", "cloud_password_reset"}});
    return {};
}

}  // namespace tolvarium
