#include "support/crypto/hmac.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>
#include <string>

namespace tolvarium {

namespace {

template <typename Digest>
Digest hmac_with(const EVP_MD* hash, const char* name, std::span<const std::uint8_t> key,
                 std::span<const std::uint8_t> message) {
    // HMAC() reads a null key as "no key given"; an empty key is still a key.
    static const std::uint8_t kNoKeyBytes = 0;
    const std::uint8_t* key_bytes = key.empty() ? &kNoKeyBytes : key.data();
    Digest digest{};
    unsigned int length = 0;
    if (HMAC(hash, key_bytes, static_cast<int>(key.size()), message.data(), message.size(), digest.data(),
             &length) == nullptr) {
        throw std::runtime_error(std::string(name) + " failed");
    }
    return digest;
}

}  // namespace

Sha1Digest hmac_sha1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    return hmac_with<Sha1Digest>(EVP_sha1(), "HMAC-SHA1", key, message);
}

Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message) {
    return hmac_with<Sha256Digest>(EVP_sha256(), "HMAC-SHA256", key, message);
}

}  // namespace tolvarium
