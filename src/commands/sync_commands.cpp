#include "commands/sync_commands.hpp"

#include "cloud/sync/sync_runners.hpp"
#include "vault/sync_status.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

std::expected<nlohmann::ordered_json, std::string> trigger_sync(SharedVault& state) {
    auto stats = tolvarium::trigger_sync(state);
    if (!stats) return std::unexpected(stats.error());
    return to_json(*stats);
}

nlohmann::ordered_json get_sync_status(SharedVault& state) {
    auto vault = state.lock();
    return to_json(vault->sync_status());
}

}  // namespace tolvarium::commands
