#pragma once
// What the vault area's bodies are given at start: the derivation of vault_unlock on the
// runtime.

#include <memory>

#include "commands/vault_unlock.hpp"
#include "app/runtime/runtime.hpp"

namespace tolvarium {

// vault_unlock's derivation on `runtime`'s blocking pool, with the system clock.
UnlockServices runtime_unlock_services(Runtime& runtime);

}  // namespace tolvarium
