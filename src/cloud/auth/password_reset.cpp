#include "cloud/auth/password_reset.hpp"

#include "cloud/auth/account_password.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/mailed_codes.hpp"
#include "cloud/auth/session_expiry.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/http/percent_encoding.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

CloudResult<void> discard_remote_entries(const BackendClient& client, const std::string& access_token,
                                         const std::string& user_id) {
    auto reply = require_success(
        client.send(HttpMethod::Delete, client.rest_url("/vault_entries?user_id=eq." + percent_encode(user_id)),
                    access_token),
        "borrado de las entradas sincronizadas");
    if (!reply) return std::unexpected(reply.error());
    return {};
}

}  // namespace

std::expected<void, std::string> send_recovery_code(const std::string& email) {
    const BackendClient client = BackendClient::create();
    auto sent = request_mailed_code(client, {{"email", normalize_email(email)}, {"type", "recovery"}},
                                    "envío de email de recuperación");
    if (!sent) return std::unexpected(sent.error().text());
    return {};
}

std::expected<void, std::string> reset_account_password(const std::string& email, const std::string& code,
                                                        const std::string& new_master_password, SharedVault& state) {
    const BackendClient client = BackendClient::create();
    auto token = check_mailed_code(client, normalize_email(email), code, "recovery");
    if (!token) return std::unexpected(token.error().text());
    if (auto updated = update_account_password(client, token->access_token, token->user.email, new_master_password);
        !updated) {
        return std::unexpected(updated.error().text());
    }
    if (auto discarded = discard_remote_entries(client, token->access_token, token->user.id); !discarded) {
        return std::unexpected(discarded.error().text());
    }

    auto vault = state.lock();
    // Another account's file (or the device's default one) holds nothing of this account.
    if (vault->get_setting("cloud_user_id") == token->user.id) {
        (void)vault->reset();
        clear_cloud_session_settings(*vault);
    }
    track_event(*vault, "feature_used", {{"name", "cloud_password_reset"}});
    return {};
}

}  // namespace tolvarium
