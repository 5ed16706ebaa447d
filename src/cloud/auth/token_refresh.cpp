#include "cloud/auth/token_refresh.hpp"

#include <chrono>
#include <future>
#include <mutex>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/account/account.hpp"
#include "cloud/auth/session_expiry.hpp"
#include "cloud/auth/token_expiry.hpp"
#include "cloud/client/token_response.hpp"
#include "support/logging.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

// The client's own request time-out, and a little for the reply to be taken in.
constexpr std::chrono::seconds kJoinBound{32};

// Still accepted by the backend right now (not merely close to its end).
bool still_usable(const std::string& access_token) {
    return !token_needs_refresh(access_token, std::chrono::system_clock::now() - kRefreshMargin);
}

CloudResult<void> refresh_as_leader(SharedVault& state, const std::string& token_seen);

}  // namespace

CloudResult<CloudSession> refresh_session(const BackendApi& backend, const CloudSession& session) {
    auto reply = require_success(backend.refresh_grant(session.refresh_token), "refresco de sesión");
    if (!reply) return std::unexpected(reply.error());
    auto token = read_token_response(reply->body);
    if (!token) return std::unexpected(CloudError::server(token.error()));
    return CloudSession{std::move(token->access_token), std::move(token->refresh_token), std::move(token->user.id),
                        std::move(token->user.email), session.enc_salt};
}

CloudResult<CloudSession> renew_session(const BackendApi& backend, const CloudSession& session) {
    auto renewed = refresh_session(backend, session);
    if (renewed || renewed.error().kind() == CloudError::Kind::Message) return renewed;
    module_logger("cloud")->warn("refresco sin respuesta legible ({}); se repite", renewed.error().text());
    auto again = refresh_session(backend, session);
    // A second lost reply says no more than the first: the first error stands unless the
    // backend answered this time.
    if (again || again.error().kind() == CloudError::Kind::Message) return again;
    return renewed;
}

bool keep_renewed_refresh_token(SharedVault& state, const std::string& sent, const std::string& renewed) {
    auto vault = state.lock();
    const std::string stored = vault->get_setting(kStoredRefreshToken).value_or("");
    if (stored == renewed) return true;
    if (stored != sent || sent.empty()) return false;
    return vault->set_setting(kStoredRefreshToken, renewed).has_value();
}

CloudResult<void> refresh_now(SharedVault& state) {
    std::string token_seen;
    {
        auto vault = state.lock();
        if (vault->is_locked() || !vault->session()) return {};
        token_seen = vault->session()->access_token;
    }

    // Single flight without a lock that others queue on: a caller that finds a refresh in
    // flight does not wait for it while its own token still works.
    Account& account = account_of(state);
    std::promise<CloudResult<void>> leading;
    std::shared_future<CloudResult<void>> joined;
    {
        std::lock_guard lock(account.refresh_mutex);
        if (account.refresh_outcome.valid()) {
            joined = account.refresh_outcome;
        } else {
            account.refresh_outcome = leading.get_future().share();
        }
    }
    if (joined.valid()) {
        if (still_usable(token_seen)) return {};  // the renewal will be there for the next call
        if (joined.wait_for(kJoinBound) != std::future_status::ready) {
            return std::unexpected(CloudError::network("el refresco de sesión en curso no terminó a tiempo"));
        }
        return joined.get();
    }
    CloudResult<void> outcome = refresh_as_leader(state, token_seen);
    {
        std::lock_guard lock(account.refresh_mutex);
        account.refresh_outcome = {};
    }
    leading.set_value(outcome);
    return outcome;
}

namespace {

CloudResult<void> refresh_as_leader(SharedVault& state, const std::string& token_seen) {
    auto log = module_logger("cloud");
    CloudSession asked;
    {
        auto vault = state.lock();
        if (vault->is_locked() || !vault->session()) return {};
        if (!vault->session()->access_token.empty() && vault->session()->access_token != token_seen) return {};
        asked = *vault->session();
    }

    if (asked.refresh_token.empty()) {
        expire_cloud_session_if_current(state, asked);
        return std::unexpected(CloudError::message("Sesión sin refresh_token"));
    }

    auto renewed = renew_session(backend_of(state), asked);
    if (!renewed) {
        if (renewed.error().kind() != CloudError::Kind::Message) {
            log->warn("refresh_now: sin red ({})", renewed.error().detail());
        } else {
            log->warn("refresh_now: refresh_token rechazado ({})", renewed.error().text());
            expire_cloud_session_if_current(state, asked);
        }
        return std::unexpected(renewed.error());
    }

    // The sent token is retired now: keep the new one in the file before anything else.
    (void)keep_renewed_refresh_token(state, asked.refresh_token, renewed->refresh_token);
    auto vault = state.lock();
    if (!holds_same_session(*vault, asked)) {
        log->debug("refresh_now: la sesión cambió durante el refresco; solo se guarda el refresh_token");
        return {};
    }
    vault->set_session(std::move(*renewed));
    return {};
}

}  // namespace

}  // namespace tolvarium
