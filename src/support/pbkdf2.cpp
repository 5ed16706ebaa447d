#include "support/pbkdf2.hpp"

#include <openssl/evp.h>
#include <stdexcept>

namespace tolvarium {

void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out) {
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                          static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                          static_cast<int>(out.size()), out.data()) != 1) {
        throw std::runtime_error("PBKDF2 failed");
    }
}

}  // namespace tolvarium
