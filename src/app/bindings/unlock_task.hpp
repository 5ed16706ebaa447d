#pragma once
// vault_unlock as the dispatcher runs it: a task that holds no worker while its key derivation
// (600000 PBKDF2 rounds) runs. The checks run on the worker that starts it, the derivation on the
// runtime's blocking pool, and the last step on a worker again; so unlocks in flight never keep
// other tasks waiting for a worker. Answers as commands::vault_unlock does.

#include "commands/vault_unlock.hpp"
#include "app/dispatch/bindings.hpp"
#include "app/runtime/runtime.hpp"

namespace tolvarium {

// The deferred body of the row `vault_unlock` on `runtime` (which must outlive every call), with
// the clock and derivation of `services` (its run_blocking is not used). When the runtime stops
// before the attempt ends, the attempt is withdrawn and the request answered as dropped.
DeferredBody unlock_task(Runtime& runtime, UnlockServices services = {});

}  // namespace tolvarium
