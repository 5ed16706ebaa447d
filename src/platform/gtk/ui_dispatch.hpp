#pragma once
// Running work on the GTK main loop's thread from any other thread.

#include <functional>

#include "platform/window.hpp"

namespace tolvarium::gtk {

class UiDispatch {
public:
    // The calling thread becomes the UI thread.
    UiDispatch();

    bool on_ui_thread() const;
    // Queues `task` on the main loop without waiting; false once the loop has ended.
    bool post(std::function<void()> task);
    // Runs `task` there and waits; at once on the UI thread. "receiving on a closed channel"
    // when the loop no longer takes work.
    PlatformResult invoke(std::function<void()> task);
    // Called when the main loop ends: later work is refused.
    void close();
};

}  // namespace tolvarium::gtk
