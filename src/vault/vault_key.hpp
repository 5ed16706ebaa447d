#pragma once
// The vault key: PBKDF2-HMAC-SHA256 over the master password's UTF-8 bytes and the raw salt
// bytes, 600000 iterations, 32 bytes. Local and account vaults differ only in the salt's origin.

#include <cstdint>
#include <span>
#include <string_view>

#include "vault/secret_key.hpp"
#include "vault/vault_error.hpp"

namespace tolvarium {

inline constexpr std::uint32_t kVaultKdfIterations = 600000;

// Derives from raw salt bytes (any length).
SecretKey derive_key_from_salt(std::string_view master_password, std::span<const std::uint8_t> salt);

// Derives from a salt kept as standard padded Base64 text (any decoded length). A text that does
// not decode fails as VaultError::crypto carrying the decoder's message.
VaultResult<SecretKey> derive_vault_key(std::string_view master_password, std::string_view salt_base64);

}  // namespace tolvarium
