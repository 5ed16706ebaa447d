#include "commands/oauth_commands.hpp"
#include "lib/bindings/area_bindings.hpp"

namespace tolvarium {

void bind_oauth_commands(CommandBindings& bindings) {
    bindings.bind("cloud_oauth_start", &commands::cloud_oauth_start);
    bindings.bind("cloud_oauth_await", &commands::cloud_oauth_await);
    bindings.bind("cloud_oauth_unlock", &commands::cloud_oauth_unlock);
}

}  // namespace tolvarium
