#include "cloud/auth/account_secret.hpp"

#include <array>
#include <cstdint>
#include <span>

#include "support/base64.hpp"
#include "support/crypto/pbkdf2.hpp"
#include "vault/entry_search.hpp"

namespace tolvarium {

std::string derive_cloud_auth_secret(std::string_view master_password, std::string_view email) {
    const std::string salt = lower_case(email) + std::string(kCloudAuthSaltSuffix);
    std::array<std::uint8_t, 32> derived{};
    pbkdf2_hmac_sha256(master_password,
                       std::span(reinterpret_cast<const std::uint8_t*>(salt.data()), salt.size()),
                       kCloudAuthIterations, derived);
    std::string secret = base64_encode(derived);
    derived.fill(0);
    return secret;
}

std::string normalize_email(std::string_view email) { return lower_case(trim_white_space(email)); }

}  // namespace tolvarium
