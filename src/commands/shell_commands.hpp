#pragma once
// The window and desktop commands of the front end: thin bodies over the platform layer and the
// quick-access shortcut (src/lib/shell/), which hold the rules.

#include <expected>
#include <string>

#include "platform/app.hpp"

namespace tolvarium::commands {

// Registers `shortcut` for the calling application (register_quick_access_shortcut); null or the
// error text.
std::expected<void, std::string> set_quickaccess_shortcut(std::string shortcut, App& app);

// Keeps the calling window out of screen captures while `enabled`. Linux offers no way to do
// that: the backend records the wish and succeeds. Null, or the platform's error text.
std::expected<void, std::string> set_content_protection(bool enabled, Window& window);

// Places an empty text on the clipboard; every failure is ignored.
void clear_clipboard(App& app);

// The icon service's base address for the entry lists (config::favicon_service_url).
std::string get_favicon_service_url();

// True when the program runs from a package that its package manager updates (the system's
// package, Flatpak, Snap); never fails.
bool is_msix_package();

}  // namespace tolvarium::commands
