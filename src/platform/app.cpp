/*
 * Applies the rules common to the backends: a window label is used once at a time, and a page's
 * request either runs at once as a framework operation or is queued for the command thread. The
 * mutex guards the pointer to that thread, which is null before start and after stop.
 */
#include "platform/app.hpp"

#include <fmt/format.h>

#include "platform/command_thread.hpp"
#include "platform/framework_operations.hpp"

namespace tolvarium {

App::App(AppConfig config) : config_(std::move(config)) {}

// Defined here because the header only declares CommandThread, whose full type the unique_ptr
// needs to delete it.
App::~App() = default;

std::expected<std::shared_ptr<Window>, std::string> App::create_window(const WindowOptions& options) {
    if (get_window(options.label)) {
        return std::unexpected(fmt::format("a window with the label `{}` already exists", options.label));
    }
    return create_native_window(options);
}

void App::deliver(IpcRequest request) {
    if (is_framework_operation(request.command)) {
        run_framework_operation(*this, std::move(request));
        return;
    }
    std::lock_guard lock(command_mutex_);
    // Posting under the lock keeps the thread object from being taken away midway.
    if (command_thread_) command_thread_->post(std::move(request));
}

void App::start_command_thread(CommandHandler handler) {
    auto started = std::make_unique<CommandThread>(std::move(handler));
    std::lock_guard lock(command_mutex_);
    command_thread_ = std::move(started);
}

void App::stop_command_thread() {
    std::unique_ptr<CommandThread> finished;
    {
        std::lock_guard lock(command_mutex_);
        finished = std::move(command_thread_);
    }
    // Joined outside the lock: a request still running may deliver another one.
    finished.reset();
}

}  // namespace tolvarium
