#pragma once
// Test-only access past the Vault's and SharedVault's encapsulation, for the few checks that must
// look at what the public operations hide: the key's memory after a wipe, the Vault of a state
// while no command runs, and whether the Vault lock is free.

#include <mutex>

#include "vault/vault.hpp"

namespace tolvarium {

class VaultInspection {
public:
    // The Vault inside `shared`, without its lock: only while nothing else can run a command.
    static Vault& without_lock(SharedVault& shared) { return shared.vault_; }

    // The key's own bytes in memory (not a copy), or null when locked.
    static const SecretKey* held_key(const Vault& vault) { return vault.key_ ? &*vault.key_ : nullptr; }

    // True when nobody holds the Vault lock right now.
    static bool lock_is_free(SharedVault& shared) {
        std::unique_lock lock(shared.mutex_, std::try_to_lock);
        return lock.owns_lock();
    }
};

}  // namespace tolvarium
