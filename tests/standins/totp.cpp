#include "totp.hpp"

#include "jwt.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <array>
#include <cstdio>

namespace tolvarium::standins {

namespace {
constexpr std::string_view kBase32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
}

std::string base32_encode(std::string_view bytes) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        buffer = (buffer << 8) | c;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            out += kBase32[(buffer >> bits) & 31];
        }
    }
    if (bits > 0) out += kBase32[(buffer << (5 - bits)) & 31];
    return out;
}

std::expected<std::string, std::string> base32_decode(std::string_view text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        const auto at = kBase32.find(c);
        if (at == std::string_view::npos) return std::unexpected("invalid base32 symbol");
        buffer = (buffer << 5) | static_cast<unsigned>(at);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

std::string totp_code(std::string_view secret, std::int64_t unix_seconds) {
    std::uint64_t counter = static_cast<std::uint64_t>(unix_seconds / 30);
    std::array<unsigned char, 8> message{};
    for (int i = 7; i >= 0; --i) {
        message[static_cast<std::size_t>(i)] = static_cast<unsigned char>(counter & 0xFF);
        counter >>= 8;
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()), message.data(), message.size(),
         digest.data(), &length);
    const unsigned offset = digest[length - 1] & 0x0F;
    const std::uint32_t binary = ((digest[offset] & 0x7Fu) << 24) | (digest[offset + 1] << 16) |
                                 (digest[offset + 2] << 8) | digest[offset + 3];
    char code[8];
    std::snprintf(code, sizeof code, "%06u", binary % 1000000u);
    return code;
}

bool totp_accepts(std::string_view secret, std::string_view code, std::int64_t unix_seconds) {
    if (code.size() != 6) return false;
    bool accepted = false;
    for (int step = -1; step <= 1; ++step) {
        // Every step is compared, so the answer's timing does not tell which one matched.
        accepted |= constant_time_equal(totp_code(secret, unix_seconds + step * 30), code);
    }
    return accepted;
}

}  // namespace tolvarium::standins
