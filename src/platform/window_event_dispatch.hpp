#pragma once
// Delivering one window event to the handlers a window keeps, the same way in every backend.

#include <mutex>
#include <vector>

#include "platform/window.hpp"

namespace tolvarium {

// Runs every handler of `handlers` (guarded by `mutex`) on one event of `kind` and answers whether
// one of them prevented the close. The handlers are copied under the lock and run outside it, so
// a handler may add another handler or ask the window anything without deadlocking; one added
// meanwhile sees the next event, not this one. The caller does not hold `mutex`.
template <typename Mutex>
bool dispatch_window_event(Mutex& mutex, const std::vector<WindowEventHandler>& handlers, WindowEventKind kind) {
    std::vector<WindowEventHandler> copy;
    {
        std::lock_guard lock(mutex);
        copy = handlers;
    }
    WindowEvent event(kind);
    for (auto& handler : copy) handler(event);
    return event.close_prevented();
}

}  // namespace tolvarium
