#include "cloud/oauth/oauth_vault_unlock.hpp"

#include "cloud/account/password_grant.hpp"

#include <future>

#include "cloud/auth/account_activation.hpp"
#include "cloud/auth/account_salt.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/registration.hpp"
#include "cloud/client/backend_api.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/base64.hpp"
#include "vault/unlock_backoff.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

constexpr const char* kNoPending = "No hay sesión OAuth pendiente. Por favor, vuelve a iniciar sesión.";
constexpr const char* kWrongVaultPassword = "Contraseña del vault incorrecta.";

// Why no key came out of a branch, and whether the user may try again without a new sign-in.
struct UnlockRefusal {
    std::string text;
    bool keep_pending = false;
};

bool backend_accepts_password(const BackendApi& backend, const std::string& email, const std::string& secret) {
    return password_grant_accepts(backend, email, secret);
}

// The open file can confirm the password only with a verifier written under exactly this key;
// a missing or empty verifier confirms nothing (an empty one would let any password through).
bool confirmed_locally(Vault& vault, const SecretKey& key) {
    if (!vault.get_setting("salt")) return false;
    const std::optional<std::string> verifier = vault.get_setting("verifier");
    return verifier && !verifier->empty() && vault.verify_key(key);
}

// An account with a vault: the key from the vault password and the account's salt, once the
// open file's verifier or the backend confirms the password. `attempt` is the back-off's count
// of this try, set once admitted.
std::expected<SecretKey, UnlockRefusal> confirm_existing_vault(const BackendApi& backend, SharedVault& state,
                                                         const PendingOAuth& pending, const std::string& salt,
                                                         const std::string& vault_password, const WallClock& clock,
                                                         std::optional<UnlockAttempt>& attempt) {
    // A salt that cannot decode proves nothing about the password: refused before counting.
    if (auto decoded = base64_decode(salt); !decoded) return std::unexpected(UnlockRefusal{CloudError::crypto(decoded.error()).text()});
    bool has_verifier = false;
    {
        auto vault = state.lock();
        auto admitted = admit_unlock_attempt(*vault, clock());
        if (!admitted) return std::unexpected(UnlockRefusal{std::move(admitted.error()), true});
        attempt = *admitted;
        has_verifier = !vault->get_setting("verifier").value_or("").empty();
    }
    // When the open file cannot decide, the backend's secret is derived beside the key, so the
    // check waits for the longer of the two derivations only.
    std::future<std::string> secret_ahead;
    if (!has_verifier) {
        secret_ahead = std::async(std::launch::async, [&] { return derive_cloud_auth_secret(vault_password, pending.email); });
    }
    auto key = derive_vault_key(vault_password, salt);
    if (!key) {
        if (secret_ahead.valid()) secret_ahead.wait();
        withdraw_unlock_attempt(*state.lock(), *attempt);
        attempt.reset();
        return std::unexpected(UnlockRefusal{key.error().text()});
    }
    bool confirmed = confirmed_locally(*state.lock(), *key);
    if (!confirmed) {
        const std::string secret =
            secret_ahead.valid() ? secret_ahead.get() : derive_cloud_auth_secret(vault_password, pending.email);
        confirmed = backend_accepts_password(backend, pending.email, secret);
    }
    if (!confirmed) {
        key->wipe();
        settle_wrong_password(*state.lock(), clock());
        return std::unexpected(UnlockRefusal{kWrongVaultPassword, true});
    }
    return std::move(*key);
}

// An account without a vault: a new salt and the account password derived from the vault
// password, stored on the backend; then the profile row; then the key.
std::expected<SecretKey, UnlockRefusal> create_vault(const HttpBackendApi& backend, const PendingOAuth& pending,
                                               const std::string& salt, const std::string& vault_password,
                                               const std::string& display_name) {
    const std::string email = normalize_email(pending.email);
    auto updated = require_success(
        backend.update_user(pending.access_token,
                            json{{"password", derive_cloud_auth_secret(vault_password, email)},
                                 {"data", {{"enc_salt", salt}, {"display_name", display_name}, {"app", "tolvarium"}}}}),
        "configurar vault OAuth");
    if (!updated) return std::unexpected(UnlockRefusal{updated.error().text()});
    // Its outcome is only logged: the salt is on the account already.
    (void)create_user_profile(backend, pending.access_token, pending.user_id, salt, display_name);
    auto key = derive_vault_key(vault_password, salt);
    if (!key) return std::unexpected(UnlockRefusal{key.error().text()});
    return std::move(*key);
}

}  // namespace

std::expected<std::optional<std::string>, std::string> unlock_oauth_vault(OAuthShared& shared, SharedVault& state,
                                                                          const std::string& vault_password,
                                                                          const std::string& display_name,
                                                                          const WallClock& clock) {
    const SignInStart started = begin_sign_in(*state.lock());
    std::optional<PendingOAuth> pending = shared.pending.take();
    if (!pending) return std::unexpected(std::string(kNoPending));
    const HttpBackendApi backend = HttpBackendApi::from_environment();

    // The exchange looked for the salt already; asked again, because another device may have
    // created the vault since, and a new salt for an account with one would be unrecoverable.
    auto found = find_account_salt(backend, pending->access_token, pending->user_id, pending->enc_salt);
    if (!found) {
        shared.pending.set(*pending);
        return std::unexpected(found.error().text());
    }
    const bool existing = !found->empty();
    const std::string salt = existing ? std::move(*found) : new_account_salt();

    std::optional<UnlockAttempt> attempt;
    auto key = existing ? confirm_existing_vault(backend, state, *pending, salt, vault_password, clock, attempt)
                        : create_vault(backend, *pending, salt, vault_password, display_name);
    if (!key) {
        if (key.error().keep_pending) shared.pending.set(*pending);
        return std::unexpected(std::move(key.error().text));
    }

    if (attempt) settle_unlock_success(*state.lock());  // the password is confirmed
    SignedInAccount account{pending->access_token, pending->refresh_token, pending->user_id, pending->email, salt,
                            std::move(*key)};
    // With a verified factor the vault opens (and these rows are written) only once it is verified.
    return complete_sign_in(backend, state, request_sign_in_ahead(backend, pending->access_token), std::move(account),
                            [email = pending->email](Vault& vault) {
                                vault.log_access("unlock_ok", "");
                                vault.log_access("oauth_login", email);
                                track_event(vault, "feature_used", {{"name", "oauth_login"}});
                            },
                            started);
}

}  // namespace tolvarium
