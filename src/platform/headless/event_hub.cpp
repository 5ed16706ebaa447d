/*
 * Fans application events out to per-subscriber queues. publish() pushes a copy into each current
 * subscription, and the reader takes them out with next(), which sleeps on a condition variable
 * until an event, a close or the timeout. The hub and each subscription have separate mutexes, and
 * the hub's is never held while a subscription's is taken.
 */
#include "platform/headless/event_hub.hpp"

#include <algorithm>

namespace tolvarium {

std::optional<AppEvent> EventSubscription::next(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, wait, [this] { return closed_ || !events_.empty(); });
    // Tests the queue and not closed_, so events queued before close() are still handed out, one
    // per call, before the reader gets nothing.
    if (events_.empty()) return std::nullopt;
    AppEvent event = std::move(events_.front());
    events_.pop_front();
    return event;
}

bool EventSubscription::closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void EventSubscription::push(AppEvent event) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        events_.push_back(std::move(event));
    }
    wake_.notify_all();
}

void EventSubscription::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    wake_.notify_all();
}

EventHub::~EventHub() { close_all(); }

std::shared_ptr<EventSubscription> EventHub::subscribe() {
    auto subscription = std::make_shared<EventSubscription>();
    std::lock_guard lock(mutex_);
    subscriptions_.push_back(subscription);
    return subscription;
}

void EventHub::unsubscribe(const std::shared_ptr<EventSubscription>& subscription) {
    std::lock_guard lock(mutex_);
    std::erase(subscriptions_, subscription);
}

void EventHub::publish(const AppEvent& event) {
    std::vector<std::shared_ptr<EventSubscription>> targets;
    {
        std::lock_guard lock(mutex_);
        // The copied pointers keep each subscription alive while it is pushed to, even if
        // unsubscribe() removes it meanwhile; such a subscription may still receive this event.
        targets = subscriptions_;
    }
    for (auto& target : targets) target->push(event);
}

void EventHub::close_all() {
    std::vector<std::shared_ptr<EventSubscription>> targets;
    {
        std::lock_guard lock(mutex_);
        targets.swap(subscriptions_);
    }
    for (auto& target : targets) target->close();
}

}  // namespace tolvarium
