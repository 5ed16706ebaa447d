#pragma once
// The asynchronous runtime: a worker pool for task commands, background loops and servers; a
// separate blocking pool for key derivations, so that a burst of derivations never starves the
// workers; and timers. Stopping (or destroying) it ends the timers, then joins every thread
// after the work already running has returned.

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace tolvarium {

class Runtime {
public:
    // `workers` 0: one per processor, at least 2.
    explicit Runtime(unsigned workers = 0, unsigned blocking_threads = 4);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `task` on a worker thread; nobody waits for it. Ignored once stopped.
    void spawn(std::function<void()> task);

    // Runs `work` on the blocking pool and answers its result through the future.
    template <typename F>
    auto run_blocking(F&& work) -> std::future<std::invoke_result_t<F>> {
        using R = std::invoke_result_t<F>;
        auto job = std::make_shared<std::packaged_task<R()>>(std::forward<F>(work));
        std::future<R> result = job->get_future();
        post_blocking([job] { (*job)(); });
        return result;
    }

    // Runs `job` on the blocking pool; nobody waits for it. Once stopped it may be dropped
    // unrun (destroyed), so whatever it owns must answer for itself then.
    void spawn_blocking(std::function<void()> job);

    // Runs `tick` on a worker every `period`, the first time one period from now, the next one
    // period after the previous tick returned, until the runtime stops.
    void every(std::chrono::milliseconds period, std::function<void()> tick);

    // Runs `task` on a thread of its own (a server that blocks for the life of the process).
    // Stopping the runtime does not end it: the task must return by itself; it is joined then.
    void spawn_dedicated(std::function<void()> task);

    void stop();
    asio::io_context& io() { return io_; }

private:
    void post_blocking(std::function<void()> job);
    void schedule(std::shared_ptr<struct Repeating> repeating);

    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> guard_;
    std::vector<std::thread> workers_;
    asio::thread_pool blocking_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::vector<std::thread> dedicated_;
};

// The process-wide runtime, made on first use and kept for the life of the process.
Runtime& shared_runtime();

}  // namespace tolvarium
