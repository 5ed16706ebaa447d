#include "cloud/auth/password_sign_in.hpp"

#include <future>

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/remembered_account_salt.hpp"
#include "cloud/client/token_response.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/base64.hpp"
#include "support/http/percent_encoding.hpp"
#include "support/json_text.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

CloudResult<TokenResponse> password_grant(const BackendClient& client, const std::string& email,
                                          const std::string& secret) {
    auto reply = require_success(client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"),
                                             std::nullopt, nlohmann::json{{"email", email}, {"password", secret}}),
                                 "inicio de sesión");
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

CloudResult<SignedInAccount> sign_in_with_password(const BackendClient& client, const std::string& email,
                                                   const std::string& master_password, const std::string& enc_salt) {
    // The 600000-round key does not depend on the reply, so it is derived while the account
    // password (100000 rounds) is derived and checked: the wait is the longer of the two.
    auto key = std::async(std::launch::async, [&] { return derive_vault_key(master_password, enc_salt); });
    auto token = password_grant(client, email, derive_cloud_auth_secret(master_password, email));
    auto derived = key.get();
    if (!token) return std::unexpected(token.error());
    if (!derived) return std::unexpected(derived.error());
    return account_of(std::move(*token), enc_salt, std::move(*derived));
}

CloudResult<std::string> fetch_profile_enc_salt(const BackendClient& client, const std::string& user_id,
                                                const std::string& access_token) {
    auto reply = client.send(
        HttpMethod::Get,
        client.rest_url("/user_profiles?id=eq." + percent_encode(user_id) + "&select=enc_salt&limit=1"),
        access_token);
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) return std::string();
    auto rows = nlohmann::json::parse(reply->body, nullptr, false);
    if (!rows.is_array() || rows.empty()) return std::string();
    return text_member(rows[0], "enc_salt");
}

std::expected<std::optional<std::string>, std::string> sign_in_by_password(SharedVault& state, const std::string& email,
                                                                           const std::string& master_password) {
    const BackendClient client = BackendClient::create();
    const std::string normalized = normalize_email(email);

    // The backend names the salt only in its answer to the grant, so the vault key (the longest
    // step) would have to wait for the account password and the request. An account this device
    // has signed in to before left its salt in its file: derive from it now, and keep the result
    // only if the backend names the same salt. A remembered salt that does not decode is no guess
    // at all, which leaves the early derivation nothing that can fail.
    const std::optional<std::string> remembered = remembered_account_salt(normalized);
    std::future<SecretKey> early_key;
    if (remembered) {
        if (auto salt = base64_decode(*remembered)) {
            early_key = std::async(std::launch::async, [&master_password, salt = std::move(*salt)] {
                return derive_key_from_salt(master_password, salt);
            });
        }
    }

    auto token = password_grant(client, normalized, derive_cloud_auth_secret(master_password, normalized));
    if (!token) return std::unexpected(token.error().text());

    std::string enc_salt = token->user.enc_salt();
    if (enc_salt.empty()) {
        auto from_profile = fetch_profile_enc_salt(client, token->user.id, token->access_token);
        if (!from_profile) return std::unexpected(from_profile.error().text());
        enc_salt = std::move(*from_profile);
    }
    if (enc_salt.empty()) return std::unexpected(std::string("No se pudo obtener la clave de cifrado. Contacta con soporte."));

    // The factor list and the first sync's listing need only the new access token, so they
    // travel while the vault key derives (the longest step of the sign-in).
    const std::string access_token = token->access_token;
    const std::string user_id = token->user.id;
    const std::string account_email = token->user.email;
    auto asked = std::async(std::launch::async, [&] { return request_sign_in_ahead(client, access_token); });
    const auto own_steps = [&](Vault& vault) {
        vault.log_access("cloud_login", account_email);
        track_event(vault, "feature_used", {{"name", "cloud_login"}});
    };
    std::expected<void, std::string> activated;
    if (early_key.valid() && remembered == enc_salt) {
        // Still deriving: the account's file is opened meanwhile.
        activated = activate_account_vault(state, account_of(std::move(*token), enc_salt, SecretKey()), early_key,
                                           own_steps);
    } else {
        auto key = derive_vault_key(master_password, enc_salt);
        if (!key) return std::unexpected(key.error().text());
        activated = activate_account_vault(state, account_of(std::move(*token), enc_salt, std::move(*key)), own_steps);
    }
    SignInRequests answered = asked.get();
    if (!activated) return std::unexpected(activated.error());
    return finish_sign_in(client, state, std::move(answered), access_token, user_id);
}

}  // namespace tolvarium
