#include "commands/shell_commands.hpp"

#include "lib/config/app_config.hpp"
#include "lib/shell/quick_access.hpp"
#include "platform/process_identity.hpp"

namespace tolvarium::commands {

std::expected<void, std::string> set_quickaccess_shortcut(std::string shortcut, App& app) {
    return register_quick_access_shortcut(app, shortcut);
}

std::expected<void, std::string> set_content_protection(bool enabled, Window& window) {
    return window.set_content_protection(enabled);
}

void clear_clipboard(App& app) { (void)app.clipboard().write_text(""); }

bool is_msix_package() { return is_packaged_install(); }

std::string get_favicon_service_url() { return config::favicon_service_url(); }

}  // namespace tolvarium::commands
