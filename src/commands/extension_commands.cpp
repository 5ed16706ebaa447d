#include "commands/extension_commands.hpp"

#include <mutex>

#include "browser_ext/extension_token.hpp"

namespace tolvarium {

std::string get_extension_token(SharedVault& shared) {
    std::lock_guard lock(shared.mutex);
    if (auto stored = shared.vault.get_setting(kExtensionTokenSetting)) return *stored;
    std::string token = generate_extension_token();
    (void)shared.vault.set_setting(kExtensionTokenSetting, token);
    return token;
}

std::string reset_extension_token(SharedVault& shared) {
    std::lock_guard lock(shared.mutex);
    std::string token = generate_extension_token();
    (void)shared.vault.set_setting(kExtensionTokenSetting, token);
    (void)shared.vault.insert_access_log("ext_token_reset", "");
    return token;
}

bool bind_extension_commands(CommandBindings& bindings) {
    const bool got = bindings.bind("get_extension_token", &get_extension_token);
    const bool reset = bindings.bind("reset_extension_token", &reset_extension_token);
    return got && reset;
}

}  // namespace tolvarium
