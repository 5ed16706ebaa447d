/*
 * Hands each call straight to the window, the clipboard or the platform, discarding only the
 * clipboard's result.
 */
#include "lib/shell/window_commands.hpp"

#include "platform/process_identity.hpp"

namespace tolvarium {

std::expected<void, std::string> set_content_protection(bool enabled, Window& window) {
    return window.set_content_protection(enabled);
}

void clear_clipboard(App& app) { (void)app.clipboard().write_text(""); }

bool is_msix_package() { return is_packaged_install(); }

}  // namespace tolvarium
