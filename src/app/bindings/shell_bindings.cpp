#include "app/bindings/area_bindings.hpp"
#include "app/shell/shell_commands.hpp"

namespace tolvarium {

void bind_shell_commands(CommandBindings& bindings) {
    bindings.bind("set_quickaccess_shortcut", &commands::set_quickaccess_shortcut);
    bindings.bind("set_content_protection", &commands::set_content_protection);
    bindings.bind("clear_clipboard", &commands::clear_clipboard);
    bindings.bind("is_msix_package", &commands::is_msix_package);
    bindings.bind("get_favicon_service_url", &commands::get_favicon_service_url);
}

}  // namespace tolvarium
