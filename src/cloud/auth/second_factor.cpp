#include "cloud/auth/second_factor.hpp"
#include "cloud/account/account.hpp"

#include "cloud/auth/pending_second_factor.hpp"
#include "cloud/auth/session_expiry.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/json_text.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {


// While a sign-in waits for its factor, its first-step session serves only the factor it
// already has: nothing may add or remove a factor on the strength of the master password.
std::expected<void, std::string> refuse_while_sign_in_waits(SharedVault& state) {
    if (waiting_second_factor_session(state)) return std::unexpected(std::string(kVerifySecondFactorFirst));
    return {};
}

// Whether `factor_id` is a factor the account had verified: the only one that may complete a
// waiting sign-in. A factor enrolled with the first-step session (were the backend to allow it)
// is unverified until this very verification, so it never qualifies.
std::expected<void, std::string> require_verified_factor(const TokenAndBackend& session, const std::string& factor_id) {
    auto factors = list_mfa_factors(session.backend, session.access_token);
    if (!factors) return std::unexpected(factors.error().text());
    for (const MfaFactor& factor : *factors) {
        if (factor.id == factor_id && factor.status == "verified") return {};
    }
    return std::unexpected(std::string(kVerifySecondFactorFirst));
}

// A 2xx reply's body as JSON; a Server error with the reader's text otherwise.
CloudResult<nlohmann::json> accepted_json(CloudResult<HttpResponse> reply, std::string_view label) {
    auto accepted = require_success(std::move(reply), label);
    if (!accepted) return std::unexpected(accepted.error());
    auto read = read_reply_json(accepted->body);
    if (!read) return std::unexpected(CloudError::server(read.error()));
    return std::move(*read);
}

// A factor request's JSON reply, or the text to answer.
std::expected<nlohmann::json, std::string> factor_reply(CloudResult<HttpResponse> sent, std::string_view label) {
    auto reply = accepted_json(std::move(sent), label);
    if (!reply) return std::unexpected(reply.error().text());
    return std::move(*reply);
}

std::optional<CloudSession> held_session(SharedVault& state) {
    auto vault = state.lock();
    return vault->session();
}

}  // namespace

std::expected<nlohmann::json, std::string> enroll_mfa_factor(SharedVault& state, const std::string& factor_type,
                                                             const std::optional<std::string>& phone) {
    if (auto refused = refuse_while_sign_in_waits(state); !refused) return std::unexpected(refused.error());
    auto session = with_mfa_session(state);
    if (!session) return std::unexpected(session.error());
    nlohmann::json body = {{"factor_type", factor_type},
                           {"friendly_name", factor_type == "phone" ? "Tolvarium Phone 2FA" : "Tolvarium 2FA"},
                           {"issuer", "Tolvarium"}};
    if (phone) body["phone"] = *phone;
    return factor_reply(session->backend.enroll_factor(session->access_token, body), "activar 2FA");
}

std::expected<std::string, std::string> create_mfa_challenge(SharedVault& state, const std::string& factor_id) {
    auto session = with_mfa_session(state);
    if (!session) return std::unexpected(session.error());
    auto reply =
        factor_reply(session->backend.challenge_factor(session->access_token, factor_id), "crear challenge MFA");
    if (!reply) return std::unexpected(reply.error());
    auto id = reply->is_object() ? reply->find("id") : reply->end();
    if (!reply->is_object() || id == reply->end() || !id->is_string()) {
        return std::unexpected(CloudError::server("MFA challenge sin ID").text());
    }
    return id->get<std::string>();
}

std::expected<void, std::string> mfa_verify(SharedVault& state, const std::string& factor_id,
                                            const std::string& challenge_id, const std::string& code,
                                            std::string_view access_log_event,
                                            std::optional<std::string_view> telemetry_name) {
    // A sign-in waiting for this factor is verified with its own first-step session.
    const std::optional<CloudSession> waiting = waiting_second_factor_session(state);
    std::optional<TokenAndBackend> session;
    std::optional<CloudSession> seen = waiting;
    if (waiting) {
        session.emplace(TokenAndBackend{waiting->access_token, backend_of(state)});
        if (auto own = require_verified_factor(*session, factor_id); !own) return std::unexpected(own.error());
    } else {
        auto held = with_mfa_session(state);
        if (!held) return std::unexpected(held.error());
        session.emplace(std::move(*held));
        seen = held_session(state);
        if (!seen) return std::unexpected(std::string(kNoCloudSession));
    }

    auto reply = factor_reply(session->backend.verify_factor(session->access_token, factor_id, challenge_id, code),
                              "verificar código 2FA");
    if (!reply) return std::unexpected(reply.error());
    auto token = reply->is_object() ? reply->find("access_token") : reply->end();
    if (!reply->is_object() || token == reply->end() || !token->is_string()) {
        return std::unexpected(CloudError::server("MFA verify sin access_token").text());
    }
    // The backend retires the session's refresh token for the one it answers here.
    const std::string issued_refresh = text_member(*reply, "refresh_token");
    const auto record = [&](Vault& vault) {
        vault.log_access(access_log_event, "");
        if (telemetry_name) track_event(vault, "feature_used", {{"name", *telemetry_name}});
    };

    if (waiting) {
        auto taken = take_waiting_sign_in(state, *waiting);
        if (!taken) return std::unexpected(std::string(kNoCloudSession));  // locked, signed out or replaced meanwhile
        CloudSession verified = *waiting;
        verified.access_token = token->get<std::string>();
        if (!issued_refresh.empty()) verified.refresh_token = issued_refresh;
        if (auto completed = taken->complete(state, verified); !completed) return std::unexpected(completed.error());
        record(*state.lock());
        return {};
    }

    const bool replaced = replace_access_token_if_current(state, *seen, token->get<std::string>(),
                                                          issued_refresh, record);
    if (!replaced) return std::unexpected(std::string(kNoCloudSession));
    return {};
}

std::expected<void, std::string> unenroll_mfa_factor(SharedVault& state, const std::string& factor_id) {
    if (auto refused = refuse_while_sign_in_waits(state); !refused) return std::unexpected(refused.error());
    auto session = with_mfa_session(state);
    if (!session) return std::unexpected(session.error());
    auto reply = require_success(session->backend.remove_factor(session->access_token, factor_id), "desactivar 2FA");
    if (!reply) return std::unexpected(reply.error().text());
    auto vault = state.lock();
    vault->log_access("mfa_unenrolled", "");
    track_event(*vault, "feature_used", {{"name", "mfa_unenrolled"}});
    return {};
}

std::expected<std::vector<MfaFactor>, std::string> list_account_factors(SharedVault& state) {
    auto session = with_mfa_session(state);
    if (!session) return std::unexpected(session.error());
    auto factors = list_mfa_factors(session->backend, session->access_token);
    if (!factors) return std::unexpected(factors.error().text());
    return std::move(*factors);
}

}  // namespace tolvarium
