#pragma once
// Application events as the headless pages would receive them: every subscriber (one per
// listening page) gets every event emitted after it subscribed, in order.

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tolvarium {

struct AppEvent {
    std::string name;
    nlohmann::json payload;
    // Set for a message on a page's channel instead of an event: it is for the page of window
    // `window` only, and `payload` is the message.
    std::optional<std::int64_t> channel;
    std::string window;
};

class EventSubscription {
public:
    // The next event, waiting at most `wait`; absent when none came or the hub closed.
    std::optional<AppEvent> next(std::chrono::milliseconds wait);
    bool closed() const;

private:
    friend class EventHub;
    void push(AppEvent event);
    void close();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<AppEvent> events_;
    bool closed_ = false;
};

class EventHub {
public:
    ~EventHub();
    std::shared_ptr<EventSubscription> subscribe();
    void unsubscribe(const std::shared_ptr<EventSubscription>& subscription);
    void publish(const AppEvent& event);
    // Wakes and ends every subscription.
    void close_all();

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<EventSubscription>> subscriptions_;
};

}  // namespace tolvarium
