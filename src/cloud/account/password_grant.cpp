#include "cloud/account/password_grant.hpp"

#include "cloud/auth/account_secret.hpp"

namespace tolvarium {

CloudResult<HttpResponse> send_password_grant(const BackendClient& client, const std::string& email,
                                              const std::string& secret) {
    return client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"), std::nullopt,
                       nlohmann::json{{"email", email}, {"password", secret}});
}

bool password_grant_accepts(const BackendClient& client, const std::string& email, const std::string& secret) {
    auto reply = send_password_grant(client, email, secret);
    return reply && reply->is_success();
}

bool password_grant_succeeds(const BackendClient& client, const std::string& email, const std::string& master_password) {
    return password_grant_accepts(client, email, derive_cloud_auth_secret(master_password, email));
}

}  // namespace tolvarium
