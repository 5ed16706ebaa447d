#include "vault/vault.hpp"

namespace tolvarium {

VaultResult<SecretKey> Vault::require_key() const {
    if (!key_) return std::unexpected(VaultError::locked());
    return *key_;
}

namespace {

std::mutex& lock_listener_mutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& lock_listener() {
    static std::function<void()> listener;
    return listener;
}

}  // namespace

void Vault::set_lock_listener(std::function<void()> listener) {
    std::lock_guard held(lock_listener_mutex());
    lock_listener() = std::move(listener);
}

void Vault::clear_key() {
    const bool was_unlocked = key_.has_value();
    if (key_) key_->wipe();
    key_.reset();
    search_index_.clear();
    list_rests_.clear();
    unlocked_flag_.set(false);
    retire_key_tickets();
    if (!was_unlocked) return;
    std::function<void()> listener;
    {
        std::lock_guard held(lock_listener_mutex());
        listener = lock_listener();
    }
    if (listener) listener();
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
