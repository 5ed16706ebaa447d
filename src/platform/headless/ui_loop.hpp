#pragma once
// The headless stand-in for a toolkit's main loop: one thread that runs posted tasks in order
// until quit() is called.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/window.hpp"

namespace tolvarium {

class UiLoop {
public:
    // Makes the calling thread the UI thread and runs tasks until quit(); answers the exit code.
    // `on_start` runs first, on the same thread.
    int run(const std::function<void()>& on_start = {});
    // Ends run() after the task now running; later posts are refused.
    void quit(int code);

    // Queues `task`; false when the loop has ended (the task is dropped).
    bool post(std::function<void()> task);
    // Runs `task` on the UI thread and waits; at once when called there. Fails with
    // "receiving on a closed channel" when the loop is not running.
    PlatformResult invoke(std::function<void()> task);

    bool on_ui_thread() const;
    bool running() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::optional<std::thread::id> ui_thread_;
    bool running_ = false;
    bool quitting_ = false;
    int exit_code_ = 0;
};

}  // namespace tolvarium
