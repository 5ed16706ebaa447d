#pragma once
// What the vault area's bodies are given at start: the derivation of vault_unlock on the
// runtime, and the cloud operations of a master-password change.

#include <memory>

#include "cloud/auth/password_change_cloud.hpp"
#include "commands/vault_unlock.hpp"
#include "app/runtime/runtime.hpp"

namespace tolvarium {

// vault_unlock's derivation on `runtime`'s blocking pool, with the system clock.
UnlockServices runtime_unlock_services(Runtime& runtime);

// Installs the cloud operations of the master-password change (the cloud account module does
// this at start). Until then a change in cloud mode fails before anything is changed.
void set_password_change_cloud(std::shared_ptr<PasswordChangeCloud> cloud);

}  // namespace tolvarium
