#pragma once
// The sync commands of the front end. So far only the status it polls: the pass itself and
// `trigger_sync` come with the entry synchronisation.

#include <nlohmann/json.hpp>

namespace tolvarium {
class SharedVault;
}

namespace tolvarium::commands {

// {"state","last_sync","error"} as the vault holds it; never fails.
nlohmann::ordered_json get_sync_status(SharedVault& state);

}  // namespace tolvarium::commands
