#pragma once
// Window `main`: the window the configuration declares, found by its label, and the rules that
// keep it alive for a tray program: its close button hides it, and a second launch of the
// program brings it forward.

#include <memory>
#include <string>
#include <vector>

#include "platform/app.hpp"

namespace tolvarium {

inline constexpr const char* kMainWindowLabel = "main";

// Window `main`, or null when there is none or it is not a web-view window.
std::shared_ptr<Window> get_main_window(App& app);

// Attaches the handler that turns every close request of `window` into hiding it.
void on_main_window_event(const std::shared_ptr<Window>& window);

// The running instance's answer to a second launch: shows, focuses and restores window `main`
// (each failure ignored, none stopping the next); the arguments and directory are not used.
void on_second_instance(App& app, const std::vector<std::string>& args, const std::string& cwd);

// Shows window `main` and gives it the focus, ignoring failures; false when there is no `main`.
bool show_main_window(App& app);

}  // namespace tolvarium
