#include "vault/vault.hpp"

namespace tolvarium {

VaultResult<SecretKey> Vault::require_key() const {
    if (!key) return std::unexpected(VaultError::locked());
    return *key;
}

void Vault::clear_key() {
    if (key) key->wipe();
    key.reset();
}

void Vault::install_key(const SecretKey& new_key) {
    clear_key();
    key.emplace(new_key);
}

}  // namespace tolvarium
