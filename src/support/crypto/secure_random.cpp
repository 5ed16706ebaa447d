#include "support/crypto/secure_random.hpp"

#include <openssl/rand.h>
#include <stdexcept>
#include <vector>

namespace tolvarium {

void fill_random(std::span<std::uint8_t> out) {
    if (out.empty()) return;
    // A failing system generator leaves no safe way to go on: nothing may be encrypted with a
    // predictable nonce or key.
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        throw std::runtime_error("the system random generator failed");
    }
}

std::string random_hex_token(std::size_t bytes) {
    std::vector<std::uint8_t> raw(bytes);
    fill_random(raw);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string token;
    token.reserve(2 * bytes);
    for (std::uint8_t b : raw) {
        token += kDigits[b >> 4];
        token += kDigits[b & 0x0f];
    }
    return token;
}

}  // namespace tolvarium
