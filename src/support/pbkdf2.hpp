#pragma once
// PBKDF2-HMAC-SHA256 (RFC 8018). The output matches OpenSSL's PKCS5_PBKDF2_HMAC for every input.

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvarium {

// Fills `out` with the derived bytes of `password` and `salt` after `iterations` rounds.
void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out);

}  // namespace tolvarium
