#pragma once
// The per-attempt secrets of a browser sign-in: the PKCE pair (RFC 7636, method S256) and the
// `state` value that ties a loopback callback to the attempt that asked for it.

#include <string>

namespace tolvarium {

// Both 43 characters of URL-safe Base64 without padding (letters, digits, "-", "_").
struct PkcePair {
    std::string code_verifier;   // 32 random bytes
    std::string code_challenge;  // SHA-256 of the verifier's ASCII text
};

PkcePair generate_pkce_pair();

// 32 fresh random bytes, as 43 characters of URL-safe Base64 without padding.
std::string generate_oauth_state();

}  // namespace tolvarium
