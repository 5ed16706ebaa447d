#pragma once
// The sync commands of the front end: the on-demand pass and the status it polls.

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace tolvarium {
class SharedVault;
}

namespace tolvarium::commands {

// {"uploaded","downloaded","deleted","errors"}, or the runner's error text.
std::expected<nlohmann::ordered_json, std::string> trigger_sync(SharedVault& state);
// {"state","last_sync","error"} as the vault holds it; never fails.
nlohmann::ordered_json get_sync_status(SharedVault& state);

}  // namespace tolvarium::commands
