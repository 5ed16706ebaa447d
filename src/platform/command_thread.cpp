/*
 * Runs requests on one worker thread fed by a queue. post adds a request and wakes the loop, which
 * takes the oldest one and hands it to the handler; the mutex guards the queue and the stop flag
 * and is not held while the handler runs.
 */
#include "platform/command_thread.hpp"

#include <fmt/format.h>

namespace tolvarium {

void handle_or_refuse(const CommandHandler& handler, IpcRequest request) {
    if (handler && handler(request)) return;
    // A handler that declines leaves the request whole, so its name and reply are still usable
    // here.
    request.reply.reject(fmt::format("Command {} not found", request.command));
}

CommandThread::CommandThread(CommandHandler handler) : handler_(std::move(handler)) {
    thread_ = std::thread([this] { loop(); });
}

CommandThread::~CommandThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CommandThread::post(IpcRequest request) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(std::move(request));
            wake_.notify_one();
            return;
        }
    }
    // Not taken: `request` goes out of scope and its reply answers that it was dropped.
}

void CommandThread::loop() {
    for (;;) {
        IpcRequest request;
        {
            std::unique_lock lock(mutex_);
            // The predicate covers a post or stop that came before the wait, as well as spurious
            // wake-ups.
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                queue_.clear();
                return;
            }
            request = std::move(queue_.front());
            queue_.pop_front();
        }
        handle_or_refuse(handler_, std::move(request));
    }
}

}  // namespace tolvarium
