#include "cloud/oauth/code_exchange.hpp"

#include "cloud/client/backend_api.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/auth/account_salt.hpp"
#include "cloud/oauth/callback_handler.hpp"
#include "support/json_text.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

// The exchange reply read leniently: every value that is missing or not a text reads as "".
CloudResult<PendingOAuth> read_exchange_reply(const std::string& body) {
    auto read = read_reply_json(body);
    if (!read) return std::unexpected(CloudError::server(read.error()));
    const json& reply = *read;
    PendingOAuth session;
    session.access_token = text_member(reply, "access_token");
    session.refresh_token = text_member(reply, "refresh_token");
    if (reply.is_object()) {
        if (auto user = reply.find("user"); user != reply.end()) {
            session.user_id = text_member(*user, "id");
            session.email = text_member(*user, "email");
            if (user->is_object()) {
                if (auto metadata = user->find("user_metadata"); metadata != user->end()) {
                    session.enc_salt = text_member(*metadata, "enc_salt");
                }
            }
        }
    }
    if (session.access_token.empty() || session.user_id.empty()) {
        return std::unexpected(CloudError::server("La respuesta OAuth de Supabase no contiene los datos necesarios."));
    }
    return session;
}

}  // namespace

nlohmann::ordered_json to_json(const OAuthAwaitResult& result) {
    return {{"has_vault", result.has_vault}, {"email", result.email}};
}

std::expected<OAuthAwaitResult, std::string> await_oauth_sign_in(OAuthShared& shared, const BackendApi& backend) {
    if (!shared.wait_until_received(shared.timings.await_timeout)) return std::unexpected(std::string(kOAuthAwaitTimedOut));
    return exchange_oauth_code(shared, backend);
}

std::expected<OAuthAwaitResult, std::string> exchange_oauth_code(OAuthShared& shared, const BackendApi& backend) {
    if (auto error = shared.error.get()) return std::unexpected(std::move(*error));
    const std::optional<std::string> code = shared.code.get();
    if (!code) return std::unexpected(std::string(kNoAuthorizationCode));
    const std::optional<OAuthAttempt> attempt = shared.attempt.get();
    if (!attempt) return std::unexpected(std::string("Estado OAuth inválido"));

    auto reply = require_success(backend.pkce_grant(*code, attempt->code_verifier), "login con proveedor externo");
    if (!reply) return std::unexpected(reply.error().text());
    auto session = read_exchange_reply(reply->body);
    if (!session) return std::unexpected(session.error().text());
    auto salt = find_account_salt(backend, session->access_token, session->user_id, session->enc_salt);
    if (!salt) return std::unexpected(salt.error().text());
    session->enc_salt = std::move(*salt);

    OAuthAwaitResult result{!session->enc_salt.empty(), session->email};
    shared.pending.set(std::move(*session));
    return result;
}

}  // namespace tolvarium
