#pragma once
// The one-pass-at-a-time rule of the sync, as a lock that other work on the vault's key can take
// too: a master-password change holds it around its re-encryption, so it waits for a running pass
// to end, and a pass that starts afterwards finds the new key material (pass_key_gate.hpp).
//
// Never taken with the Vault lock held (a pass's runner takes the Vault lock after it).

#include <mutex>

namespace tolvarium {

// Held by sync_with_cloud for a whole pass.
// Timed, so that a pass waiting for another gives up at its deadline.
std::timed_mutex& sync_pass_exclusion();

}  // namespace tolvarium
