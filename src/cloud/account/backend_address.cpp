#include "cloud/account/backend_address.hpp"

#include "cloud/client/reply_json.hpp"
#include "cloud/auth/account_secret.hpp"

namespace tolvarium {

CloudResult<std::string> fetch_backend_address(const BackendApi& backend, const std::string& access_token) {
    auto reply = require_success(backend.get_user(access_token), "leer la cuenta");
    if (!reply) return std::unexpected(reply.error());
    const auto user = read_reply_json(reply->body).value_or(nlohmann::json());
    if (!user.is_object() || !user.contains("email") || !user["email"].is_string()) {
        return std::unexpected(CloudError::server("Respuesta inesperada de Supabase: usuario sin email"));
    }
    return normalize_email(user["email"].get<std::string>());
}

}  // namespace tolvarium
