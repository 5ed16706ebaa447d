#pragma once
// The one-pass-at-a-time rule of one vault's sync, as a lock that other work on the vault's key
// can take too: a master-password change holds it around its re-encryption, so it waits for a
// running pass to end, and a pass that starts afterwards finds the new key material
// (pass_key_gate.hpp).
//
// One per vault state (SharedVault::attached), built on first use: two passes of one vault never
// run at once, while the vault states of two tests in one process never wait for each other.
// Never taken with the Vault lock held (a pass's runner takes the Vault lock after it).

#include <chrono>
#include <mutex>

namespace tolvarium {

class SharedVault;

struct PassExclusion {
    // Held by sync_with_cloud for a whole pass. Timed, so that a pass waiting for another gives
    // up at its deadline.
    std::timed_mutex one_at_a_time;
    // When the last pass that held it ended (the clock's epoch until one did), so that a pass can
    // tell whether another one ran since a listing was asked for. Read and written only with
    // one_at_a_time held.
    std::chrono::steady_clock::time_point last_pass_end{};
};

// The exclusion of the vault held by `state`. Takes no lock.
PassExclusion& pass_exclusion_of(SharedVault& state);

}  // namespace tolvarium
