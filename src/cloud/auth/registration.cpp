#include "cloud/auth/registration.hpp"
#include "cloud/account/account.hpp"

#include "cloud/auth/account_activation.hpp"
#include "cloud/auth/account_salt.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/mailed_codes.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud/account/sign_in_pass.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/json_text.hpp"
#include "support/logging.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

constexpr const char* kAlreadyRegistered = "Este email ya está registrado. Prueba a iniciar sesión.";

nlohmann::json account_metadata(const std::string& enc_salt, const std::string& display_name) {
    return {{"enc_salt", enc_salt}, {"display_name", display_name}, {"app", "tolvarium"}};
}

// Activation, the sync pass and the closing telemetry, shared by both ways of registering.
std::expected<void, std::string> open_new_account(SharedVault& state, const BackendApi& backend,
                                                  SignedInAccount account, const std::string& master_password,
                                                  std::string_view telemetry_name, SignInStart started) {
    if (auto opened = open_account_by_sign_in(backend, state, std::move(account), master_password, {}, started); !opened) {
        return std::unexpected(opened.error());
    }
    auto vault = state.lock();
    track_event(*vault, "feature_used", {{"name", telemetry_name}});
    return {};
}

// The salt the account behind `access_token` already has (its metadata, else its profile row),
// "" when it has none; a reply that cannot tell fails.
CloudResult<std::string> salt_of_signed_in_account(const BackendApi& backend, const std::string& access_token,
                                                   const std::string& user_id) {
    auto user = require_success(backend.get_user(access_token), "registro");
    if (!user) return std::unexpected(user.error());
    const auto parsed = read_reply_json(user->body).value_or(nlohmann::json());
    if (!parsed.is_object()) return std::unexpected(CloudError::server("Respuesta ilegible de la cuenta"));
    std::string metadata_salt;
    if (auto metadata = parsed.find("user_metadata"); metadata != parsed.end()) metadata_salt = text_member(*metadata, "enc_salt");
    return find_account_salt(backend, access_token, user_id, std::move(metadata_salt));
}

// An account that already has a salt other than the one this registration chose is an
// existing account: it keeps its salt, its profile row and its entries.
std::expected<void, std::string> refuse_existing_account(const BackendApi& backend, const std::string& access_token,
                                                         const std::string& user_id, const std::string& enc_salt) {
    auto existing = salt_of_signed_in_account(backend, access_token, user_id);
    if (!existing) return std::unexpected(existing.error().text());
    if (!existing->empty() && *existing != enc_salt) return std::unexpected(std::string(kAlreadyRegistered));
    return {};
}

}  // namespace

CloudResult<void> create_user_profile(const BackendApi& backend, const std::string& access_token,
                                      const std::string& user_id, const std::string& enc_salt,
                                      const std::string& display_name) {
    auto reply = backend.insert_profile(
        access_token, nlohmann::json{{"id", user_id}, {"enc_salt", enc_salt}, {"display_name", display_name}});
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) module_logger("cloud")->warn("create_user_profile {}: {}", reply->status, reply->body);
    return {};
}

std::expected<void, std::string> send_signup_code(const BackendApi& backend, const std::string& email) {
    auto sent = request_mailed_code(backend, {{"email", normalize_email(email)}, {"create_user", true}},
                                    "envío del código de verificación");
    if (!sent) return std::unexpected(sent.error().text());
    return {};
}

std::expected<void, std::string> complete_registration(SharedVault& state, const std::string& email,
                                                       const std::string& code, const std::string& master_password,
                                                       const std::string& display_name) {
    const BackendApi& backend = backend_of(state);
    const std::string normalized = normalize_email(email);
    const SignInStart started = begin_sign_in(*state.lock());
    auto token = check_mailed_code(backend, normalized, code, "email");
    if (!token) return std::unexpected(token.error().text());

    // The code also signs an existing account in; giving it a new password and salt here would
    // leave every entry it already synchronised unreadable on every device.
    auto existing = find_account_salt(backend, token->access_token, token->user.id, token->user.enc_salt());
    if (!existing) return std::unexpected(existing.error().text());
    if (!existing->empty()) return std::unexpected(std::string(kAlreadyRegistered));

    const std::string enc_salt = new_account_salt();
    const nlohmann::json update = {{"password", derive_cloud_auth_secret(master_password, normalized)},
                                   {"data", account_metadata(enc_salt, display_name)}};
    auto updated = require_success(backend.update_user(token->access_token, update), "completar registro");
    if (!updated) return std::unexpected(updated.error().text());

    auto account = sign_in_with_password(backend, normalized, master_password, enc_salt);
    if (!account) return std::unexpected(account.error().text());
    (void)create_user_profile(backend, account->access_token, token->user.id, enc_salt, display_name);
    return open_new_account(state, backend, std::move(*account), master_password, "cloud_register_otp", started);
}

std::expected<void, std::string> register_directly(SharedVault& state, const std::string& email,
                                                   const std::string& master_password, const std::string& display_name) {
    const BackendApi& backend = backend_of(state);
    const std::string normalized = normalize_email(email);
    const SignInStart started = begin_sign_in(*state.lock());
    const std::string enc_salt = new_account_salt();
    const nlohmann::json body = {{"email", normalized},
                                 {"password", derive_cloud_auth_secret(master_password, normalized)},
                                 {"data", account_metadata(enc_salt, display_name)}};
    auto reply = require_success(backend.sign_up(body), "registro");
    if (!reply) return std::unexpected(reply.error().text());
    auto read = read_reply_json(reply->body);
    if (!read) return std::unexpected(CloudError::server("Error decodificando respuesta de registro: " + read.error()).text());
    const nlohmann::json answer = std::move(*read);

    const auto access_token = answer.is_object() ? answer.find("access_token") : answer.end();
    if (answer.is_object() && access_token != answer.end() && access_token->is_string()) {
        const nlohmann::json user = answer.value("user", nlohmann::json());
        std::string email_of_user = normalized;
        if (user.is_object() && user.contains("email") && user["email"].is_string()) email_of_user = user["email"];
        SignedInAccount account{access_token->get<std::string>(), text_member(answer, "refresh_token"),
                                text_member(user, "id"),          std::move(email_of_user),
                                enc_salt,                         SecretKey{}};
        if (auto fresh = refuse_existing_account(backend, account.access_token, account.user_id, enc_salt); !fresh) {
            return std::unexpected(fresh.error());
        }
        if (!account.user_id.empty()) {
            (void)create_user_profile(backend, account.access_token, account.user_id, enc_salt, display_name);
        }
        auto key = derive_vault_key(master_password, enc_salt);
        if (!key) return std::unexpected(key.error().text());
        account.key = std::move(*key);
        return open_new_account(state, backend, std::move(account), master_password, "cloud_register", started);
    }

    const std::string profile_id = text_member(answer, "id");
    auto account = sign_in_with_password(backend, normalized, master_password, enc_salt);
    if (!account) return std::unexpected(account.error().text());
    if (auto fresh = refuse_existing_account(backend, account->access_token, account->user_id, enc_salt); !fresh) {
        return std::unexpected(fresh.error());
    }
    if (!profile_id.empty()) (void)create_user_profile(backend, account->access_token, profile_id, enc_salt, display_name);
    return open_new_account(state, backend, std::move(*account), master_password, "cloud_register", started);
}

}  // namespace tolvarium
