#pragma once
// invoke_handler: the one handler of every command request. It selects the row by the command's
// exact name, decodes the arguments in the row's order, looks up the shared states (`oauth`
// before `state`), takes the calling window where the row says so, runs the bound body and
// answers the request exactly once.
//
// Synchronous rows run to completion on the calling thread; task rows move the request
// into a task on the runtime's workers and return at once (the refusal of a bad argument then
// also comes from the task). A task row bound to a deferred body starts it on a worker, which
// it may leave before it answers. A row with no body bound is treated as no command at all.
// Texts: the decoder's (argument_decoder.hpp); "state not managed for field ..." for a missing
// state; "current webview is not a WebviewWindow" when a window-taking row is not called from a
// web-view window; the body's own error text unchanged.

#include "app/dispatch/bindings.hpp"
#include "app/runtime/runtime.hpp"
#include "platform/app.hpp"
#include "platform/ipc.hpp"

namespace tolvarium {

class Dispatcher {
public:
    // Both must outlive the dispatcher and every task it starts.
    Dispatcher(const CommandBindings& bindings, Runtime& runtime) : bindings_(bindings), runtime_(runtime) {}

    // True when the request named a bound command: it has then been answered, or a task that
    // will answer owns it. False leaves the request untouched and unanswered.
    bool invoke_handler(App& app, IpcRequest& request) const;

private:
    const CommandBindings& bindings_;
    Runtime& runtime_;
};

// Decodes, looks up, runs and answers one request of `command_spec` on the calling thread.
void run_command(const CommandSpec& command_spec, const CommandBody& body, App& app, IpcRequest request);

}  // namespace tolvarium
