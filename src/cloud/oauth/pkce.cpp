#include "cloud/oauth/pkce.hpp"

#include <array>
#include <cstdint>

#include "support/base64.hpp"
#include "support/crypto/hashes.hpp"
#include "support/crypto/secure_random.hpp"
#include "support/crypto/wipe.hpp"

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
    wipe(bytes);
    return token;
}

}  // namespace

PkcePair generate_pkce_pair() {
    PkcePair pair;
    pair.code_verifier = random_token();
    const Sha256Digest digest =
        sha256({reinterpret_cast<const std::uint8_t*>(pair.code_verifier.data()), pair.code_verifier.size()});
    pair.code_challenge = base64url(digest);
    return pair;
}

std::string generate_oauth_state() { return random_token(); }

}  // namespace tolvarium
