#pragma once
// The window and desktop commands of the front end: thin bodies over the platform layer and the
// quick-access shortcut (quick_access.hpp), which hold the rules.

#include <atomic>
#include <expected>
#include <optional>
#include <string>

#include "platform/app.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// Registers `shortcut` for the calling application (register_quick_access_shortcut); null or the
// error text.
std::expected<void, std::string> set_quickaccess_shortcut(std::string shortcut, App& app);

// Keeps the calling window out of screen captures while `enabled`. Null, or the platform's error
// text: the desktop backend refuses turning it on (X11 and Wayland offer no way), and such a
// refusal is written to the access log (`content_protection_refused`, its text as detail), so
// that the user can see afterwards that the window was never hidden from captures.
std::expected<void, std::string> set_content_protection(bool enabled, SharedVault& state, Window& window);

// A clear of the clipboard that a page has scheduled and not done yet. The page's own timer dies
// with the program, so the program does the clear when it quits (clear_pending_clipboard): a
// secret copied just before quitting does not outlive the program on the clipboard.
struct PendingClipboardClear {
    std::atomic<bool> due{false};
};

// Without `scheduled` (or false): places an empty text on the clipboard now and forgets a pending
// clear. With `scheduled` true: only records that a clear is due. Every failure is ignored.
void clear_clipboard(std::optional<bool> scheduled, App& app);

// Empties the clipboard when a scheduled clear is still due; every failure is ignored.
void clear_pending_clipboard(App& app);

// The icon service's base address for the entry lists (config::favicon_service_url).
std::string get_favicon_service_url();

// True when the program runs from a package that its package manager updates (the system's
// package, Flatpak, Snap); never fails.
bool is_msix_package();

}  // namespace tolvarium::commands
