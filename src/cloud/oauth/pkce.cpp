#include "cloud/oauth/pkce.hpp"

#include <openssl/sha.h>

#include <array>
#include <cstdint>

#include "support/base64.hpp"
#include "support/secure_random.hpp"

namespace tolvarium {
namespace {

// Standard Base64 turned into its URL-safe alphabet, padding dropped.
std::string base64url(std::span<const std::uint8_t> bytes) {
    std::string text = base64_encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    return text;
}

std::string random_token() {
    std::array<std::uint8_t, 32> bytes{};
    fill_random(bytes);
    std::string token = base64url(bytes);
    bytes.fill(0);
    return token;
}

}  // namespace

PkcePair generate_pkce_pair() {
    PkcePair pair;
    pair.code_verifier = random_token();
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
    SHA256(reinterpret_cast<const unsigned char*>(pair.code_verifier.data()), pair.code_verifier.size(), digest.data());
    pair.code_challenge = base64url(digest);
    return pair;
}

std::string generate_oauth_state() { return random_token(); }

}  // namespace tolvarium
