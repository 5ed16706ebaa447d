#include "cloud/auth/stored_session_info.hpp"
#include "lib/bindings/area_bindings.hpp"

namespace tolvarium {

void bind_cloud_commands(CommandBindings& bindings) {
    bindings.bind("vault_get_stored_session_info", &vault_get_stored_session_info);
}

}  // namespace tolvarium
