#include "support/http/on_demand_task_queue.hpp"

#include <algorithm>
#include <system_error>

namespace tolvarium {

OnDemandTaskQueue::OnDemandTaskQueue(std::size_t max_threads, std::chrono::milliseconds idle_exit)
    : max_threads_(std::max<std::size_t>(1, max_threads)), idle_exit_(idle_exit) {}

OnDemandTaskQueue::~OnDemandTaskQueue() { shutdown(); }

void OnDemandTaskQueue::enqueue(std::function<void()> fn) {
    join_finished();
    std::unique_lock lock(mutex_);
    if (shutting_down_) return;
    jobs_.push_back(std::move(fn));
    // An idle thread takes the job; otherwise start one while under the limit.
    if (idle_ < jobs_.size() && threads_.size() < max_threads_) {
        try {
            threads_.emplace_back([this] { work(); });
            return;
        } catch (const std::system_error&) {
            // Out of threads for now: a running one takes the job when it is free; with none
            // running, it is done here rather than left waiting for ever.
            if (threads_.empty()) {
                auto job = std::move(jobs_.back());
                jobs_.pop_back();
                lock.unlock();
                job();
                return;
            }
        }
    }
    wake_.notify_one();
}

void OnDemandTaskQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        const bool woken =
            wake_.wait_for(lock, idle_exit_, [this] { return !jobs_.empty() || shutting_down_; });
        --idle_;
        if (!jobs_.empty()) {
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            job();
            lock.lock();
            continue;
        }
        if (shutting_down_ || !woken) break;
    }
    // Hand this thread's handle over to be joined; shutdown may already hold it.
    const auto self = std::find_if(threads_.begin(), threads_.end(),
                                   [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
    if (self != threads_.end()) {
        finished_.push_back(std::move(*self));
        threads_.erase(self);
    }
}

void OnDemandTaskQueue::join_finished() {
    std::vector<std::thread> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(finished_);
    }
    for (auto& thread : done) thread.join();
}

void OnDemandTaskQueue::shutdown() {
    std::list<std::thread> running;
    {
        std::lock_guard lock(mutex_);
        shutting_down_ = true;
        running.swap(threads_);
    }
    wake_.notify_all();
    for (auto& thread : running) thread.join();
    join_finished();
}

std::size_t OnDemandTaskQueue::thread_count() {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

}  // namespace tolvarium
