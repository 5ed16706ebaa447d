#pragma once
// Keyed message authentication (RFC 2104).

#include <cstdint>
#include <span>

#include "support/crypto/hashes.hpp"

namespace tolvarium {

// HMAC-SHA1 of `message` under `key`; any key length, the empty key included. The caller wipes
// the digest when it is secret.
Sha1Digest hmac_sha1(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);

// HMAC-SHA256 of `message` under `key`, with the same rules.
Sha256Digest hmac_sha256(std::span<const std::uint8_t> key, std::span<const std::uint8_t> message);

}  // namespace tolvarium
