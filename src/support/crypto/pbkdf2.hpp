#pragma once
// PBKDF2-HMAC-SHA256 (RFC 8018). The output matches OpenSSL's PKCS5_PBKDF2_HMAC for every input.
// Every unlock and sign-in pays hundreds of thousands of iterations, so the two HMAC key states are
// computed once and each iteration is two bare SHA-256 compressions: on the CPU's SHA instructions
// where it has them, else on OpenSSL's block function. Every intermediate buffer is zeroed before
// returning.

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvarium {

// Fills `out` with the derived bytes of `password` and `salt` after `iterations` rounds. Any
// password, salt and output length is accepted (an empty `out` is left as is). `iterations` must
// be at least 1; 0 is a programming error and throws std::invalid_argument.
void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out);

// Which compression the iterations run on. `automatic` is what pbkdf2_hmac_sha256 uses; the others
// exist so that tests and benchmarks can reach each path on any machine.
enum class Pbkdf2Engine { automatic, sha_instructions, block_function };

// True when this CPU (and this build) can run `Pbkdf2Engine::sha_instructions`.
bool pbkdf2_has_sha_instructions();

// As pbkdf2_hmac_sha256 on the given engine; `sha_instructions` where they are missing falls back
// to the block function.
void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out, Pbkdf2Engine engine);

}  // namespace tolvarium
