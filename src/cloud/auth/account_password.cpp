#include "cloud/auth/account_password.hpp"

#include "cloud/auth/account_secret.hpp"

namespace tolvarium {

CloudResult<void> update_account_password(const BackendClient& client, const std::string& access_token,
                                          const std::string& email, const std::string& master_password) {
    const nlohmann::json body = {{"password", derive_cloud_auth_secret(master_password, email)}};
    auto reply = require_success(client.send(HttpMethod::Put, client.auth_url("/user"), access_token, body),
                                 "actualización de contraseña");
    if (!reply) return std::unexpected(reply.error());
    return {};
}

}  // namespace tolvarium
