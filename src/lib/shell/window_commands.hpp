#pragma once
// The small window commands of the front end.

#include <expected>
#include <string>

#include "platform/app.hpp"

namespace tolvarium {

// Keeps the calling window out of screen captures while `enabled`. Linux offers no way to do
// that: the backend records the wish and succeeds. Null, or the platform's error text.
std::expected<void, std::string> set_content_protection(bool enabled, Window& window);

// Places an empty text on the clipboard; every failure is ignored.
void clear_clipboard(App& app);

// The icon service's base address for the entry lists (config::favicon_service_url).
std::string get_favicon_service_url();

// True when the program runs from a self-updating package (Flatpak, Snap); never fails.
bool is_msix_package();

}  // namespace tolvarium
