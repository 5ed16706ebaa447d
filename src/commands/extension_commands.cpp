#include "commands/extension_commands.hpp"

#include <cstdlib>

#include "browser_ext/extension_token.hpp"

namespace tolvarium::commands {

std::string get_extension_token(SharedVault& shared) {
    auto vault = shared.lock();
    if (auto stored = vault->get_setting(kExtensionTokenSetting)) return *stored;
    std::string token = generate_extension_token();
    (void)vault->set_setting(kExtensionTokenSetting, token);
    return token;
}

CommandResult<std::string> reset_extension_token(SharedVault& shared) {
    auto vault = shared.lock();
    std::string token = generate_extension_token();
    // A token that was not stored would be shown and then refused by the service.
    if (auto stored = vault->set_setting(kExtensionTokenSetting, token); !stored) {
        return std::unexpected(VaultError::from_db_error(stored.error()).text());
    }
    (void)vault->insert_access_log("ext_token_reset", "");
    return token;
}

ExtServiceStatus get_extension_service_status() {
    ExtServiceStatus status = extension_service_status();
    if (status.state != ExtServiceState::HeldByTolvarium && status.state != ExtServiceState::HeldByOther) return status;
    const auto colon = status.address.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(status.address.c_str() + colon + 1);
    if (port > 0 && port <= 65535) {
        status.state = port_held_by_tolvarium(static_cast<std::uint16_t>(port)) ? ExtServiceState::HeldByTolvarium
                                                                                  : ExtServiceState::HeldByOther;
    }
    return status;
}

}  // namespace tolvarium::commands
