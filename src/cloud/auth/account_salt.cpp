#include "cloud/auth/account_salt.hpp"

#include <array>
#include <cstdint>

#include "cloud/auth/password_sign_in.hpp"
#include "support/base64.hpp"
#include "support/crypto/secure_random.hpp"

namespace tolvarium {

std::string new_account_salt() {
    std::array<std::uint8_t, 16> salt{};
    fill_random(salt);
    return base64_encode(salt);
}

CloudResult<std::string> find_account_salt(const BackendApi& backend, const std::string& access_token,
                                           const std::string& user_id, std::string metadata_salt) {
    if (!metadata_salt.empty()) return metadata_salt;
    return fetch_profile_enc_salt(backend, user_id, access_token);
}

}  // namespace tolvarium
