#include "cloud/auth/password_change_services.hpp"
#include "cloud/auth/session_refresh_loop.hpp"
#include "cloud/auth/stored_session_info.hpp"
#include "commands/cloud_account_commands.hpp"
#include "lib/bindings/area_bindings.hpp"
#include "lib/bindings/vault_services.hpp"

namespace tolvarium {

void bind_cloud_commands(CommandBindings& bindings) {
    bindings.bind("vault_get_stored_session_info", &vault_get_stored_session_info);
    bindings.bind("vault_restore_session", &commands::vault_restore_session);
    bindings.bind("cloud_login", &commands::cloud_login);
    bindings.bind("cloud_logout", &commands::cloud_logout);
    set_password_change_cloud(make_account_password_change());
}

void bind_cloud_background(BackgroundTaskHooks& hooks) { hooks.session_refresh_pass = &session_refresh_pass; }

}  // namespace tolvarium
