#include "commands/oauth_commands.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/bindings/oauth_await_task.hpp"

namespace tolvarium {

void bind_oauth_commands(CommandBindings& bindings) {
    bindings.bind("cloud_oauth_start", &commands::cloud_oauth_start);
    // The wait for the browser holds no worker (app/bindings/oauth_await_task.hpp).
    bindings.bind_deferred("cloud_oauth_await", oauth_await_task(shared_runtime()));
    bindings.bind("cloud_oauth_unlock", &commands::cloud_oauth_unlock);
    bindings.bind("cloud_oauth_cancel", &commands::cloud_oauth_cancel);
}

}  // namespace tolvarium
