#include "platform/headless/ui_loop.hpp"

#include <future>

namespace tolvarium {

int UiLoop::run(const std::function<void()>& on_start) {
    {
        std::lock_guard lock(mutex_);
        ui_thread_ = std::this_thread::get_id();
        running_ = true;
        quitting_ = false;
    }
    if (on_start) on_start();
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return quitting_ || !tasks_.empty(); });
            if (quitting_) {
                running_ = false;
                ui_thread_.reset();
                std::deque<std::function<void()>> dropped;
                dropped.swap(tasks_);
                lock.unlock();
                dropped.clear();  // their waiters learn of it through their broken promises
                return exit_code_;
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void UiLoop::quit(int code) {
    {
        std::lock_guard lock(mutex_);
        if (quitting_) return;
        quitting_ = true;
        exit_code_ = code;
    }
    wake_.notify_all();
}

bool UiLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (!running_ || quitting_) return false;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
    return true;
}

PlatformResult UiLoop::invoke(std::function<void()> task) {
    if (on_ui_thread()) {
        task();
        return {};
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    bool posted = post([task = std::move(task), done]() mutable {
        task();
        done->set_value();
    });
    if (!posted) return std::unexpected(std::string("receiving on a closed channel"));
    try {
        finished.get();
    } catch (const std::future_error&) {
        return std::unexpected(std::string("receiving on a closed channel"));
    }
    return {};
}

bool UiLoop::on_ui_thread() const {
    std::lock_guard lock(mutex_);
    return ui_thread_ && *ui_thread_ == std::this_thread::get_id();
}

bool UiLoop::running() const {
    std::lock_guard lock(mutex_);
    return running_ && !quitting_;
}

}  // namespace tolvarium
