#pragma once
// The framework's own operations that pages call by name ("plugin:dialog|message",
// "plugin:window|hide", ...). Each call is checked against the calling window's grants first.

#include <string_view>

#include "platform/ipc.hpp"

namespace tolvarium {

class App;

// True for names that begin with "plugin:".
bool is_framework_operation(std::string_view name);

// Answers the request: refused with "{name} not allowed on window {label}" when the window has
// no grant for it, "unknown framework operation {name}" when this layer has no such operation;
// otherwise the operation's own result. Runs on the thread that delivered the request.
void run_framework_operation(App& app, IpcRequest request);

}  // namespace tolvarium
