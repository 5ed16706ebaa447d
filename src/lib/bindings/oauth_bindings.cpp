#include "commands/oauth_commands.hpp"
#include "lib/bindings/area_bindings.hpp"
#include "lib/bindings/oauth_await_task.hpp"

namespace tolvarium {

void bind_oauth_commands(CommandBindings& bindings) {
    bindings.bind("cloud_oauth_start", &commands::cloud_oauth_start);
    // The wait for the browser holds no worker (lib/bindings/oauth_await_task.hpp).
    bindings.bind_deferred("cloud_oauth_await", oauth_await_task(shared_runtime()));
    bindings.bind("cloud_oauth_unlock", &commands::cloud_oauth_unlock);
    bindings.bind("cloud_oauth_cancel", &commands::cloud_oauth_cancel);
}

}  // namespace tolvarium
