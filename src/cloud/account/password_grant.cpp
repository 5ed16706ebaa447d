#include "cloud/account/password_grant.hpp"

#include "cloud/auth/account_secret.hpp"

namespace tolvarium {

bool password_grant_accepts(const BackendApi& backend, const std::string& email, const std::string& secret) {
    auto reply = backend.password_grant(email, secret);
    return reply && reply->is_success();
}

bool password_grant_succeeds(const BackendApi& backend, const std::string& email, const std::string& master_password) {
    return password_grant_accepts(backend, email, derive_cloud_auth_secret(master_password, email));
}

}  // namespace tolvarium
