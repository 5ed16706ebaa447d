#include "app/runtime/runtime.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "support/logging.hpp"

namespace tolvarium {

struct Repeating {
    Repeating(asio::io_context& io, std::chrono::milliseconds p, std::function<void()> t)
        : timer(io), period(p), tick(std::move(t)) {}
    asio::steady_timer timer;
    std::chrono::milliseconds period;
    std::function<void()> tick;
};

namespace {

// A task's exception must not end the worker thread (and with it the process).
void run_guarded(const std::function<void()>& task) {
    try {
        task();
    } catch (const std::exception& e) {
        module_logger("runtime")->error("task ended with an exception: {}", e.what());
    } catch (...) {
        module_logger("runtime")->error("task ended with an unknown exception");
    }
}

}  // namespace

Runtime::Runtime(unsigned workers, unsigned blocking_threads)
    : guard_(asio::make_work_guard(io_)), blocking_(std::max(1u, blocking_threads)) {
    if (workers == 0) workers = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { io_.run(); });
    }
}

Runtime::~Runtime() { stop(); }

void Runtime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
    }
    asio::post(io_, [task = std::move(task)] { run_guarded(task); });
}

void Runtime::post_blocking(std::function<void()> job) { asio::post(blocking_, std::move(job)); }

void Runtime::spawn_blocking(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
    }
    post_blocking([job = std::move(job)] { run_guarded(job); });
}

void Runtime::every(std::chrono::milliseconds period, std::function<void()> tick) {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
    }
    schedule(std::make_shared<Repeating>(io_, period, std::move(tick)));
}

void Runtime::schedule(std::shared_ptr<Repeating> repeating) {
    repeating->timer.expires_after(repeating->period);
    repeating->timer.async_wait([this, repeating](const std::error_code& error) {
        if (error) return;  // cancelled: the runtime is stopping
        run_guarded(repeating->tick);
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
        }
        schedule(repeating);
    });
}

void Runtime::spawn_dedicated(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    dedicated_.emplace_back([task = std::move(task)] { run_guarded(task); });
}

void Runtime::stop() {
    std::vector<std::thread> dedicated;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        dedicated.swap(dedicated_);
    }
    // Pending timers end with "operation aborted"; queued tasks are dropped.
    io_.stop();
    guard_.reset();
    for (auto& worker : workers_) worker.join();
    blocking_.join();
    for (auto& thread : dedicated) thread.join();
}

Runtime& shared_runtime() {
    static Runtime* runtime = new Runtime();
    return *runtime;
}

}  // namespace tolvarium
