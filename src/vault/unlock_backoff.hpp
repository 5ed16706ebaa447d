#pragma once
// The back-off against master-password guessing, shared by every command that unlocks with the
// master password. Consecutive wrong passwords block unlocking for a growing time:
//
//   failure count n (with the wrong password just counted)   blocked for
//   1 or 2                                                   not blocked
//   3 or 4                                                   5 s
//   5 to 9                                                   30 s
//   10 and every later failure                               300 s
//
// Only a successful unlock brings the count back to 0; time alone never lowers it.
//
// An attempt is counted when it is admitted, in the same step under the Vault lock as the check,
// and not only when its slow key derivation ends: otherwise a burst of parallel attempts would all
// pass the check before the first of them is counted, and the block would throttle nothing.
// Every function here expects the caller to hold the Vault lock.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "vault/vault.hpp"
#include "vault/wall_clock.hpp"

namespace tolvarium {

// How long failure number `failures` blocks unlocking; nothing for 0 to 2.
std::optional<std::chrono::seconds> backoff_block_for(std::uint32_t failures);

// "Demasiados intentos fallidos. Espera {}s antes de intentarlo de nuevo." (whole seconds left,
// rounded down) while `vault.locked_until()` lies after `now`; nothing otherwise. Changes nothing.
std::optional<std::string> backoff_refusal(const Vault& vault, WallTime now);

// An unlock attempt that passed the back-off check and is already counted as a failure.
struct UnlockAttempt {
    std::optional<WallTime> locked_until_before;
    std::optional<WallTime> locked_until_set;
};

// The check and the count in one step: refuses with backoff_refusal's text while blocked
// (nothing counted); otherwise adds one failure, sets the block that count calls for, and admits
// the attempt.
std::expected<UnlockAttempt, std::string> admit_unlock_attempt(Vault& vault, WallTime now);

// The admitted attempt's password was wrong. Its failure is already counted; the block is renewed
// from `now` so that the latest failure sets it. When a success cleared the count meanwhile, the
// failure is counted again.
void settle_wrong_password(Vault& vault, WallTime now);

// A right password, by any unlock command: the count falls to 0 and the block is removed.
void settle_unlock_success(Vault& vault);

// The attempt proved nothing (its derivation could not run): its count is taken back, and the
// block it set is undone when no later attempt replaced it.
void withdraw_unlock_attempt(Vault& vault, const UnlockAttempt& attempt);

}  // namespace tolvarium
