#include "lib/bindings/area_bindings.hpp"

namespace tolvarium {

void bind_all_commands(CommandBindings& bindings) {
    bind_shell_commands(bindings);
}

void bind_all_background_tasks(BackgroundTaskHooks& /*hooks*/) {
}

}  // namespace tolvarium
