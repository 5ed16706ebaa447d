#include "app/bindings/area_bindings.hpp"

namespace tolvarium {

void bind_all_commands(CommandBindings& bindings) {
    bind_shell_commands(bindings);
    bind_browser_ext_commands(bindings);
    bind_vault_commands(bindings);
    bind_generator_commands(bindings);
    bind_cloud_commands(bindings);
    bind_oauth_commands(bindings);
    bind_team_commands(bindings);
    bind_sync_commands(bindings);
    bind_online_commands(bindings);
}

void bind_all_background_tasks(BackgroundTaskHooks& hooks) {
    bind_browser_ext_background(hooks);
    bind_vault_background(hooks);
    bind_cloud_background(hooks);
    bind_sync_background(hooks);
}

}  // namespace tolvarium
