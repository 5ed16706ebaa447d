#include "support/crypto/secure_random.hpp"

#include <openssl/rand.h>
#include <stdexcept>

namespace tolvarium {

void fill_random(std::span<std::uint8_t> out) {
    if (out.empty()) return;
    // A failing system generator leaves no safe way to go on: nothing may be encrypted with a
    // predictable nonce or key.
    if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1) {
        throw std::runtime_error("the system random generator failed");
    }
}

}  // namespace tolvarium
