#include "cloud/auth/password_sign_in.hpp"
#include "cloud/account/account.hpp"

#include <future>
#include <tuple>
#include <utility>

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/mfa_factors.hpp"
#include "cloud/auth/pending_key_change.hpp"
#include "cloud/auth/remembered_account_salt.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/client/token_response.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/base64.hpp"
#include "support/json_text.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

CloudResult<TokenResponse> password_grant(const BackendApi& backend, const std::string& email,
                                          const std::string& secret) {
    auto reply = require_success(backend.password_grant(email, secret), "inicio de sesión");
    if (!reply) return std::unexpected(reply.error());
    auto token = read_token_response(reply->body);
    if (!token) return std::unexpected(CloudError::server(token.error()));
    return std::move(*token);
}

SignedInAccount account_of(TokenResponse token, std::string enc_salt, SecretKey key) {
    return SignedInAccount{std::move(token.access_token), std::move(token.refresh_token), std::move(token.user.id),
                           std::move(token.user.email),   std::move(enc_salt),           std::move(key)};
}

}  // namespace

CloudResult<SignedInAccount> sign_in_with_password(const BackendApi& backend, const std::string& email,
                                                   const std::string& master_password, const std::string& enc_salt) {
    // The 600000-round key does not depend on the reply, so it is derived while the account
    // password (100000 rounds) is derived and checked: the wait is the longer of the two.
    auto key = std::async(std::launch::async, [&] { return derive_vault_key(master_password, enc_salt); });
    auto token = password_grant(backend, email, derive_cloud_auth_secret(master_password, email));
    auto derived = key.get();
    if (!token) return std::unexpected(token.error());
    if (!derived) return std::unexpected(CloudError::crypto(derived.error().detail()));
    return account_of(std::move(*token), enc_salt, std::move(*derived));
}

CloudResult<std::string> fetch_profile_enc_salt(const BackendApi& backend, const std::string& user_id,
                                                const std::string& access_token) {
    // "No salt" makes an account new, and a new account gets a new salt: only a readable
    // listing may say so. A refusal or an unreadable body is an error.
    auto reply = require_success(backend.select_profile(access_token, user_id, "enc_salt"), "lectura del perfil");
    if (!reply) return std::unexpected(reply.error());
    auto rows = read_reply_json(reply->body).value_or(nlohmann::json());
    if (!rows.is_array()) return std::unexpected(CloudError::server("Respuesta ilegible del perfil"));
    if (!rows.empty()) return text_member(rows[0], "enc_salt");
    // The row of an account with a verified factor is hidden from a session that has not passed
    // it, so an empty listing says nothing about its salt: only an account without one may be
    // told it has none.
    auto factors = list_mfa_factors(backend, access_token);
    if (!factors) return std::unexpected(factors.error());
    for (const MfaFactor& factor : *factors) {
        if (factor.is_verified()) return std::unexpected(CloudError::message(kSaltHiddenBehindSecondFactor));
    }
    return std::string();
}

namespace {

// The backend's answer to the grant and the salt it names.
struct Granted {
    TokenResponse token;
    std::string enc_salt;
};

// The grant, then the salt: the reply's metadata, else the profile row.
std::expected<Granted, std::string> grant_with_salt(const BackendApi& backend, const std::string& normalized,
                                                    const std::string& master_password) {
    auto token = password_grant(backend, normalized, derive_cloud_auth_secret(master_password, normalized));
    if (!token) return std::unexpected(token.error().text());
    std::string enc_salt = token->user.enc_salt();
    if (enc_salt.empty()) {
        auto from_profile = fetch_profile_enc_salt(backend, token->user.id, token->access_token);
        // Without a reply the user may try again; a refused or unreadable one has no salt to give.
        if (!from_profile && (from_profile.error().kind() == CloudError::Kind::Network ||
                              from_profile.error().text() == kSaltHiddenBehindSecondFactor)) {
            return std::unexpected(from_profile.error().text());
        }
        if (!from_profile) from_profile = std::string();
        enc_salt = std::move(*from_profile);
    }
    if (enc_salt.empty()) return std::unexpected(std::string("No se pudo obtener la clave de cifrado. Contacta con soporte."));
    return Granted{std::move(*token), std::move(enc_salt)};
}

}  // namespace

std::expected<std::optional<std::string>, std::string> sign_in_by_password(SharedVault& state, const std::string& email,
                                                                           const std::string& master_password) {
    const BackendApi& backend = backend_of(state);
    const std::string normalized = normalize_email(email);
    const SignInStart started = begin_sign_in(*state.lock());

    // The backend names the salt only in its answer to the grant, so the vault key (the longest
    // step) would have to wait for the account password and the request. An account this device
    // has signed in to before left its salt in its file: derive from it on this thread while
    // another one sends the grant and then the requests that need only its token, and keep the
    // key only if the backend names the same salt. (This thread is already running; a new one
    // can take milliseconds to be scheduled, which the requests, far shorter, can spare.)
    const std::optional<std::string> remembered = remembered_account_salt(normalized);
    std::optional<std::vector<std::uint8_t>> remembered_bytes;
    if (remembered) {
        if (auto decoded = base64_decode(*remembered)) remembered_bytes = std::move(*decoded);
    }
    std::expected<Granted, std::string> granted;
    std::optional<SignInRequests> answered;
    SecretKey early_key;
    if (remembered_bytes) {
        auto granting = std::async(std::launch::async, [&] {
            auto got = grant_with_salt(backend, normalized, master_password);
            std::optional<SignInRequests> asked;
            if (got) asked = request_sign_in_ahead(backend, got->token.access_token);
            return std::pair(std::move(got), std::move(asked));
        });
        early_key = derive_key_from_salt(master_password, *remembered_bytes);
        std::tie(granted, answered) = granting.get();
    } else {
        granted = grant_with_salt(backend, normalized, master_password);
    }
    if (!granted) {
        // The backend refuses the new password while another device's change is unfinished: a
        // session kept from the old one finishes that change, and the sign-in starts again.
        if (finish_pending_change(state, normalized, master_password)) return sign_in_by_password(state, email, master_password);
        return std::unexpected(granted.error());
    }

    const std::string access_token = granted->token.access_token;
    const std::string account_email = granted->token.user.email;
    // The factor list and the first sync's listing travel while the key derives, if they have
    // not been asked for yet.
    std::future<SignInRequests> asking;
    if (!answered) asking = std::async(std::launch::async, [&] { return request_sign_in_ahead(backend, access_token); });

    SecretKey key;
    if (remembered_bytes && remembered == granted->enc_salt) {
        key = std::move(early_key);
    } else {
        early_key.wipe();
        auto derived = derive_vault_key(master_password, granted->enc_salt);
        if (!derived) return std::unexpected(derived.error().text());
        key = std::move(*derived);
    }

    SignInRequests asked = answered ? std::move(*answered) : asking.get();
    return complete_sign_in(backend, state, std::move(asked),
                            account_of(std::move(granted->token), granted->enc_salt, std::move(key)), master_password,
                            [account_email](Vault& vault) {
                                vault.log_access("cloud_login", account_email);
                                track_event(vault, "feature_used", {{"name", "cloud_login"}});
                            },
                            started);
}

}  // namespace tolvarium
