#include "support/crypto/hmac.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

namespace tolvarium {

Sha1Digest hmac_sha1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    // HMAC() reads a null key as "no key given"; an empty key is still a key.
    static const std::uint8_t kNoKeyBytes = 0;
    const std::uint8_t* key_bytes = key.empty() ? &kNoKeyBytes : key.data();
    Sha1Digest digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha1(), key_bytes, static_cast<int>(key.size()), message.data(), message.size(), digest.data(),
             &length) == nullptr) {
        throw std::runtime_error("HMAC-SHA1 failed");
    }
    return digest;
}

}  // namespace tolvarium
