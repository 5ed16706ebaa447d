#include "commands/sync_commands.hpp"

#include "cloud/sync/sync_status.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

nlohmann::ordered_json get_sync_status(SharedVault& state) {
    auto vault = state.lock();
    return to_json(vault->sync_status());
}

}  // namespace tolvarium::commands
