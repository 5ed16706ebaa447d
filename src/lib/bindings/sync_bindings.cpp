#include "commands/sync_commands.hpp"
#include "lib/bindings/area_bindings.hpp"

namespace tolvarium {

void bind_sync_commands(CommandBindings& bindings) { bindings.bind("get_sync_status", &commands::get_sync_status); }

}  // namespace tolvarium
