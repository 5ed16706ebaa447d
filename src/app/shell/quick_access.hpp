#pragma once
// The quick-access window (label `quickaccess`): small, undecorated, always on top, made on first
// use and afterwards only shown and hidden; and the one global shortcut that toggles it.

#include <expected>
#include <string>
#include <string_view>

#include "platform/app.hpp"

namespace tolvarium {

inline constexpr const char* kQuickAccessLabel = "quickaccess";
inline constexpr const char* kDefaultQuickAccessShortcut = "Ctrl+Shift+Space";

// The window's creation options: "index.html", title "Tolvarium", 480 × 580 fixed, no
// decorations, always on top, not in the taskbar, centred, with the default icon when the
// configuration has one.
WindowOptions quick_access_window_options(const App& app);

// Visible: hide it. Hidden, or the question fails: show and focus it. Missing: create it.
// Every failure is ignored. Runs on the UI thread.
void toggle_quick_access_window(App& app);

// The shortcut's handler: a press toggles the window, a release does nothing.
void on_quick_access_shortcut(App& app, ShortcutState state);

// Rewrites "Ctrl" to "CommandOrControl", drops every global shortcut of the program, then
// parses and registers the text on the UI thread (waiting for it from another thread). Errors:
// the parser's text, the shortcut service's text, or "receiving on a closed channel". After a
// failure the program has no global shortcut.
std::expected<void, std::string> register_quick_access_shortcut(App& app, std::string_view accelerator);

}  // namespace tolvarium
