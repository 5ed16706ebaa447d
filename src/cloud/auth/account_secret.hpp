#pragma once
// The account password the backend sees, derived from the master password so that the backend
// never receives the master password itself, and the e-mail form every request uses.

#include <string>
#include <string_view>

namespace tolvarium {

// Build setting shared by every client of the same backend accounts (18 ASCII characters): the
// stored account passwords depend on it, so it must never change for a deployed backend.
inline constexpr std::string_view kCloudAuthSaltSuffix = "tolvarium-auth-v1!";

inline constexpr unsigned kCloudAuthIterations = 100000;

// Standard padded Base64 (44 characters) of PBKDF2-HMAC-SHA256 over the master password, salted
// with the Unicode-lower-cased e-mail (not trimmed here) followed by kCloudAuthSaltSuffix,
// 100000 iterations, 32 bytes. Takes no lock; about a sixth of a vault-key derivation.
std::string derive_cloud_auth_secret(std::string_view master_password, std::string_view email);

// The e-mail as every request and comparison uses it: Unicode white space trimmed from both
// ends, then Unicode lower-cased.
std::string normalize_email(std::string_view email);

}  // namespace tolvarium
