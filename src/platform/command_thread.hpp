#pragma once
// The one thread that takes the pages' command requests, so the UI thread never waits for the
// vault lock or a key derivation. Requests run one at a time, in arrival order.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/app_builder.hpp"

namespace tolvarium {

class CommandThread {
public:
    explicit CommandThread(CommandHandler handler);
    // Stops taking requests and joins; requests still queued are answered by their dropped reply.
    ~CommandThread();
    CommandThread(const CommandThread&) = delete;
    CommandThread& operator=(const CommandThread&) = delete;

    // Queues the request. A request the handler does not take is refused with
    // "Command {} not found" (its name as sent).
    void post(IpcRequest request);

private:
    void loop();

    CommandHandler handler_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<IpcRequest> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

// Hands the request to `handler` and refuses it with "Command {} not found" when not taken.
void handle_or_refuse(const CommandHandler& handler, IpcRequest request);

}  // namespace tolvarium
