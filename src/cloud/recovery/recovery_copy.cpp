#include "cloud/recovery/recovery_copy.hpp"

#include <nlohmann/json.hpp>

#include "cloud/client/reply_json.hpp"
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
    if (auto retired = retire_account_recovery_codes(backend, access_token); !retired) {
        return std::unexpected(retired.error());
    }
    return clear_profile_recovery_copy(backend, access_token, user_id);
}

}  // namespace tolvarium
