#include "cloud/sync/sync_runners.hpp"
#include "commands/sync_commands.hpp"
#include "app/bindings/area_bindings.hpp"
#include "platform/app.hpp"

namespace tolvarium {

void bind_sync_commands(CommandBindings& bindings) {
    bindings.bind("trigger_sync", &commands::trigger_sync);
    bindings.bind("get_sync_status", &commands::get_sync_status);
}

void bind_sync_background(BackgroundTaskHooks& hooks) {
    hooks.sync_pass = [](App& app) {
        if (auto state = app.states().try_get<SharedVault>()) background_sync_cycle(*state);
    };
}

}  // namespace tolvarium
