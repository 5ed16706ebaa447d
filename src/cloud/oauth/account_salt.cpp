#include "cloud/oauth/account_salt.hpp"

#include "cloud/auth/password_sign_in.hpp"

namespace tolvarium {

CloudResult<std::string> find_account_salt(const BackendClient& client, const std::string& access_token,
                                           const std::string& user_id, std::string metadata_salt) {
    if (!metadata_salt.empty()) return metadata_salt;
    return fetch_profile_enc_salt(client, user_id, access_token);
}

}  // namespace tolvarium
