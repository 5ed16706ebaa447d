#include "cloud/recovery/recovery_code.hpp"

#include <array>
#include <cstdint>

#include "support/crypto/secure_random.hpp"

namespace tolvarium {

std::string generate_recovery_code() {
    std::array<std::uint8_t, 24> bytes{};
    fill_random(bytes);
    std::string code;
    code.reserve(29);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        if (n > 0 && n % 4 == 0) code += '-';
        code += kRecoveryCodeAlphabet[bytes[n] % kRecoveryCodeAlphabet.size()];
    }
    bytes.fill(0);
    return code;
}

std::string normalize_recovery_code(std::string_view entered) {
    std::string normalized;
    for (char c : entered) {
        if (c >= 'a' && c <= 'z') {
            normalized += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            normalized += c;
        }
    }
    return normalized;
}

}  // namespace tolvarium
