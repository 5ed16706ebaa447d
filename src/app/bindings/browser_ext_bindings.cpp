#include "browser_ext/ext_server.hpp"
#include "commands/extension_commands.hpp"
#include "app/bindings/area_bindings.hpp"

namespace tolvarium {

void bind_browser_ext_commands(CommandBindings& bindings) {
    bindings.bind("get_extension_token", &commands::get_extension_token);
    bindings.bind("reset_extension_token", &commands::reset_extension_token);
    bindings.bind("get_extension_service_status", &commands::get_extension_service_status);
}

void bind_browser_ext_background(BackgroundTaskHooks& hooks) {
    hooks.browser_ext_server = [](std::shared_ptr<SharedVault> shared) { browser_ext_server_task(std::move(shared)); };
}

}  // namespace tolvarium
