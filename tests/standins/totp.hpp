#pragma once
// Time-based one-time codes (RFC 6238: HMAC-SHA1, 30-second steps, 6 digits) and the Base32 text
// (RFC 4648, upper case, no padding) in which authenticator secrets travel.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tolvarium::standins {

std::string base32_encode(std::string_view bytes);
// Accepts upper or lower case, ignores "=" padding; any other symbol is refused.
std::expected<std::string, std::string> base32_decode(std::string_view text);

// The 6-digit code of `secret` (raw bytes) for the 30-second step that holds `unix_seconds`.
std::string totp_code(std::string_view secret, std::int64_t unix_seconds);

// True when `code` is the code of the current step or of one step either side (clock skew).
bool totp_accepts(std::string_view secret, std::string_view code, std::int64_t unix_seconds);

}  // namespace tolvarium::standins
