#pragma once
// JSON Web Tokens signed with HS256, as the stand-in backend issues and checks them, and the
// URL-safe Base64 they are written in.

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace tolvarium::standins {

// URL-safe Base64 without padding (RFC 4648 section 5).
std::string base64url_encode(std::string_view bytes);
// Decodes URL-safe Base64 without padding; refuses "=", other alphabets and stray bits.
std::expected<std::string, std::string> base64url_decode(std::string_view text);

// SHA-256 of `bytes` (raw 32 bytes) and HMAC-SHA256 of `message` under `key` (raw 32 bytes).
std::string sha256(std::string_view bytes);
std::string hmac_sha256(std::string_view key, std::string_view message);
// Lower-case hexadecimal of raw bytes.
std::string to_hex(std::string_view bytes);

// "header.payload.signature" with the header {"alg":"HS256","typ":"JWT"}.
std::string sign_jwt(const nlohmann::json& payload, std::string_view secret);

// Checks shape, algorithm and signature (not the expiry) and answers the payload; the error text
// names the fault ("token is malformed", "signature is invalid").
std::expected<nlohmann::json, std::string> verify_jwt(std::string_view token, std::string_view secret);

// True when `a` and `b` are equal, in time independent of where they differ.
bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace tolvarium::standins
