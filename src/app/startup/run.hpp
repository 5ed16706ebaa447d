#pragma once
// Process start: gives the process its application identity, assembles the application (plugins
// in their fixed order, the command dispatcher, the set-up hook, the second-instance callback),
// builds the application context on a thread with an 8 MiB stack, and hands the calling thread
// to the backend until the application ends.

#include <expected>
#include <functional>
#include <string>

#include "app/dispatch/bindings.hpp"
#include "app/shell/background_tasks.hpp"
#include "platform/app_builder.hpp"
#include "platform/app_config.hpp"

namespace tolvarium {

// Builds and runs the application on a backend; answers the event loop's exit code.
using BackendRunner = std::function<std::expected<int, StartError>(AppConfig config, const AppBuilder& builder)>;

// The plugins, in registration order.
const std::vector<Plugin>& application_plugins();

// Runs the program on `backend` with every area's bindings and background work. Answers the
// process exit code: the loop's code; 101 when the context cannot be built; 1 when the
// application cannot be built ("Error al iniciar Tolvarium: {}" on standard error) or set-up
// fails ("set-up failed: {}"). `periods` are the background loops' sleeps (the testhost shortens
// them for tests).
int run(const BackendRunner& backend, const BackgroundPeriods& periods = {});

// The same with the bindings and hooks given (for tests and tools).
int run_with(const BackendRunner& backend, const CommandBindings& bindings, const BackgroundTaskHooks& hooks,
             const BackgroundPeriods& periods = {});

// Runs `work` on a new thread with an 8 MiB stack and waits for it. Fails with
// "unable to create thread with 8MiB stack: {error code}".
std::expected<void, std::string> run_on_large_stack(const std::function<void()>& work);

}  // namespace tolvarium
