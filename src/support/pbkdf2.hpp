#pragma once
// PBKDF2-HMAC-SHA256 (RFC 8018). The output matches OpenSSL's PKCS5_PBKDF2_HMAC for every input.
// Every unlock and sign-in pays hundreds of thousands of iterations, so the iterations run on the
// bare SHA-256 block function (hardware-accelerated where the CPU has it) with the two HMAC key
// states computed once; every intermediate buffer is zeroed before returning.

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvarium {

// Fills `out` with the derived bytes of `password` and `salt` after `iterations` rounds. Any
// password, salt and output length is accepted (an empty `out` is left as is). `iterations` must
// be at least 1; 0 is a programming error and throws std::invalid_argument.
void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out);

}  // namespace tolvarium
