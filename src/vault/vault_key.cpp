/*
 * Stretches a master password and a salt into the vault key; the Base64 route decodes, then joins
 * the raw-salt route, so equal salt bytes give equal keys.
 */
#include "vault/vault_key.hpp"

#include "support/base64.hpp"
#include "support/crypto/pbkdf2.hpp"

namespace tolvarium {

SecretKey derive_key_from_salt(std::string_view master_password, std::span<const std::uint8_t> salt) {
    SecretKey key;
    pbkdf2_hmac_sha256(master_password, salt, kVaultKdfIterations, key.mutable_bytes());
    return key;
}

VaultResult<SecretKey> derive_vault_key(std::string_view master_password, std::string_view salt_base64) {
    auto salt = base64_decode(salt_base64);
    // Returns before the 600000 iterations are spent.
    if (!salt) return std::unexpected(VaultError::crypto(salt.error()));
    return derive_key_from_salt(master_password, *salt);
}

}  // namespace tolvarium
