// Vault::get_totp_secret: the one place a decrypted TOTP secret leaves the store as text
// (moving an entry into a team copies it).
#include "vault/field_cipher.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {

VaultResult<std::string> Vault::get_totp_secret(std::int64_t entry_id) {
    if (!key_) return std::unexpected(VaultError::locked());
    auto stored = statements::select_totp_secret(conn_, entry_id);
    if (!stored || stored->empty()) return std::string();
    auto plain = decrypt_field(*stored, *key_);
    if (!plain) return std::unexpected(VaultError::crypto(plain.error()));
    return std::move(*plain);
}

}  // namespace tolvarium
