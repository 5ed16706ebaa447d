#pragma once
// Binds the vault-area command bodies (vault, entries, import/export, backups) to the command
// table, and fills the automatic-backup hook of the background tasks. Called once at start,
// from the list of every area's bindings.

#include <memory>

#include "commands/password_change_cloud.hpp"
#include "commands/vault_unlock.hpp"
#include "lib/dispatch/bindings.hpp"
#include "lib/runtime/runtime.hpp"
#include "lib/shell/background_tasks.hpp"
#include "vault/entry_input.hpp"

namespace tolvarium {

// The `entry` argument, as the argument decoder hands it over (every field present).
template <>
struct ArgReader<EntryInput> {
    static constexpr ArgType type = ArgType::EntryInput;
    static std::expected<EntryInput, std::string> read(const nlohmann::ordered_json& record);
};

// vault_unlock's derivation on `runtime`'s blocking pool, with the system clock.
UnlockServices runtime_unlock_services(Runtime& runtime);

// Installs the cloud operations of the master-password change (the cloud account module does
// this at start). Until then a change in cloud mode fails before anything is changed.
void set_password_change_cloud(std::shared_ptr<PasswordChangeCloud> cloud);

// Every command of the vault area; false when one of them could not be bound.
bool bind_vault_area_commands(CommandBindings& bindings);

// The automatic-backup pass (the shell runs it every 300 s).
void bind_vault_area_background(BackgroundTaskHooks& hooks);

}  // namespace tolvarium
