#include "support/crypto/hashes.hpp"

#include <openssl/evp.h>
#include <stdexcept>

namespace tolvarium {

Sha256Digest sha256(std::span<const std::uint8_t> data) {
    Sha256Digest digest{};
    unsigned int length = 0;
    // Fails only when OpenSSL cannot allocate: nothing sound could follow a made-up digest.
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    return digest;
}

}  // namespace tolvarium
