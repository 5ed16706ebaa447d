#pragma once
// A task queue for the HTTP servers that runs each connection on a thread of its own, so that a
// slow or silent client holds only its own thread and never the others' turn.
//
// Threads are started on demand up to `max_threads`; beyond that, connections wait in order for
// a thread to come free. A thread left without work for `idle_exit` ends, so that the memory of
// a burst returns once it is over.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvarium {

class OnDemandTaskQueue final : public httplib::TaskQueue {
public:
    OnDemandTaskQueue(std::size_t max_threads, std::chrono::milliseconds idle_exit);
    ~OnDemandTaskQueue() override;
    OnDemandTaskQueue(const OnDemandTaskQueue&) = delete;
    OnDemandTaskQueue& operator=(const OnDemandTaskQueue&) = delete;

    void enqueue(std::function<void()> fn) override;
    // Runs what is queued, then joins every thread; later enqueues are dropped.
    void shutdown() override;

    // Threads alive at this moment (for tests and benchmarks).
    std::size_t thread_count();

private:
    void work();
    void join_finished();

    const std::size_t max_threads_;
    const std::chrono::milliseconds idle_exit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::list<std::thread> threads_;
    std::vector<std::thread> finished_;  // ended on their own, waiting to be joined
    std::size_t idle_ = 0;
    bool shutting_down_ = false;
};

}  // namespace tolvarium
