#include "cloud/auth/account_password.hpp"

#include "cloud/auth/account_secret.hpp"
#include "cloud/client/backend_error.hpp"
#include "cloud/client/reply_json.hpp"

namespace tolvarium {

CloudResult<void> update_account_password(const BackendApi& backend, const std::string& access_token,
                                          const std::string& email, const std::string& master_password) {
    const nlohmann::json body = {{"password", derive_cloud_auth_secret(master_password, email)}};
    auto reply = backend.update_user(access_token, body);
    if (!reply) return std::unexpected(reply.error());
    if (reply->is_success()) return {};
    // The backend refuses a password equal to the current one. That answer means the account
    // already has this password, which is all a caller asks: a reset or a change taken up again
    // after a failure further on must not stop here.
    const auto refusal = read_reply_json(reply->body).value_or(nlohmann::json());
    if (reply->status == 422 && refusal.is_object() && refusal.value("error_code", "") == "same_password") return {};
    return std::unexpected(map_backend_error(*reply, "actualización de contraseña"));
}

}  // namespace tolvarium
