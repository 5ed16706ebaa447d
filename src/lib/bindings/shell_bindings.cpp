#include "lib/bindings/area_bindings.hpp"
#include "lib/shell/quick_access.hpp"
#include "lib/shell/window_commands.hpp"

namespace tolvarium {

void bind_shell_commands(CommandBindings& bindings) {
    bindings.bind("set_quickaccess_shortcut", &set_quickaccess_shortcut);
    bindings.bind("set_content_protection", &set_content_protection);
    bindings.bind("clear_clipboard", &clear_clipboard);
    bindings.bind("is_msix_package", &is_msix_package);
    bindings.bind("get_favicon_service_url", &get_favicon_service_url);
}

}  // namespace tolvarium
