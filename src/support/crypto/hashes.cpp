#include "support/crypto/hashes.hpp"

#include <openssl/evp.h>
#include <stdexcept>

namespace tolvarium {

namespace {

// Fails only when OpenSSL cannot allocate: nothing sound could follow a made-up digest.
template <typename Digest>
Digest digest_of(std::span<const std::uint8_t> data, const EVP_MD* kind) {
    Digest digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, kind, nullptr) != 1 || length != digest.size()) {
        throw std::runtime_error("message digest failed");
    }
    return digest;
}

}  // namespace

Sha1Digest sha1(std::span<const std::uint8_t> data) { return digest_of<Sha1Digest>(data, EVP_sha1()); }

Sha256Digest sha256(std::span<const std::uint8_t> data) { return digest_of<Sha256Digest>(data, EVP_sha256()); }

}  // namespace tolvarium
