#include "cloud/recovery/recovery_copy.hpp"

#include <nlohmann/json.hpp>

#include "cloud/team/http_status_text.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/client/worker_url.hpp"
#include "cloud/recovery/recovery_spending.hpp"
#include "cloud/team/team_requests.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

CloudResult<void> patch_copy(const BackendApi& backend, const std::string& access_token, const std::string& user_id,
                             json value, std::string_view action_label) {
    json body = {{"recovery_codes_json", std::move(value)}};
    // A PATCH that the policies let match no row answers 2xx too: only the returned row says it
    // was written.
    auto reply = require_success(backend.update_profile(access_token, user_id, body), action_label);
    if (!reply) return std::unexpected(reply.error());
    auto rows = read_reply_json(reply->body);
    if (!rows || !rows->is_array()) return std::unexpected(CloudError::server("Respuesta ilegible del perfil"));
    if (rows->empty()) return std::unexpected(CloudError::message("El perfil de la cuenta no se pudo actualizar"));
    return {};
}

}  // namespace

CloudResult<void> clear_profile_recovery_copy(const BackendApi& backend, const std::string& access_token,
                                              const std::string& user_id) {
    return patch_copy(backend, access_token, user_id, nullptr, "borrar códigos de recuperación");
}

CloudResult<void> clear_recovery_copy(const BackendApi& backend, const std::string& access_token,
                                      const std::string& user_id) {
    if (auto retired = store_account_recovery_codes(backend, access_token, {}, {}, "borrar códigos de recuperación");
        !retired) {
        return std::unexpected(retired.error());
    }
    return clear_profile_recovery_copy(backend, access_token, user_id);
}

CloudResult<std::vector<RecoveryEntry>> fetch_recovery_copy(const std::string& email) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = worker_base_url() + "/recovery-fetch";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = json{{"email", email}}.dump();
    // A worker that never answers must not hold the command for ever.
    auto reply = HttpClient(kBackendTimeout).send(request);
    if (!reply) return std::unexpected(CloudError::from_transport(reply.error()));
    if (!reply->is_success()) return std::unexpected(CloudError::server("worker HTTP " + http_status_text(reply->status)));
    auto parsed = read_reply_json(reply->body);
    if (!parsed) return std::unexpected(CloudError::server(parsed.error()));
    // A worker that knows no codes answers an empty list; a reply without the list says nothing
    // about which codes exist.
    if (!parsed->is_object() || !parsed->contains("wraps") || !(*parsed)["wraps"].is_array()) {
        return std::unexpected(CloudError::server("Respuesta sin lista de códigos"));
    }
    std::vector<RecoveryEntry> entries;
    for (const auto& element : (*parsed)["wraps"]) {
        auto wrap = read_json_string(element, "wrap");
        auto salt = read_json_string(element, "salt");
        if (!wrap.empty() && !salt.empty()) entries.push_back(RecoveryEntry{std::move(wrap), std::move(salt)});
    }
    return entries;
}

}  // namespace tolvarium
