#include "vault/vault.hpp"

namespace tolvarium {

VaultResult<SecretKey> Vault::require_key() const {
    if (!key_) return std::unexpected(VaultError::locked());
    return *key_;
}

void Vault::clear_key() {
    if (key_) key_->wipe();
    key_.reset();
    unlocked_flag_.set(false);
    retire_key_tickets();
}

void Vault::install_key(const SecretKey& new_key) {
    if (key_) key_->wipe();
    key_.emplace(new_key);
    unlocked_flag_.set(true);
}

bool Vault::install_key_if_current(const SecretKey& new_key, KeyTicket ticket) {
    if (!is_current(ticket)) return false;
    install_key(new_key);
    return true;
}

}  // namespace tolvarium
