/*
 * Hands work to the thread that runs GTK's main loop. The constructor notes its own thread as the
 * UI thread; post() passes a heap-held task to GLib's default main context, and invoke() builds on
 * it with a promise the caller waits for. Both share the closed flag, after which new work from
 * other threads is refused.
 */
#include "platform/gtk/ui_dispatch.hpp"

#include <atomic>
#include <future>
#include <glib.h>
#include <thread>

namespace tolvarium::gtk {
namespace {

// Written without a lock, so the UiDispatch must exist before other threads ask on_ui_thread().
std::thread::id g_ui_thread;
std::atomic<bool> g_closed{false};

gboolean run_posted(gpointer data) {
    auto* task = static_cast<std::function<void()>*>(data);
    (*task)();
    delete task;
    return G_SOURCE_REMOVE;
}

}  // namespace

UiDispatch::UiDispatch() {
    g_ui_thread = std::this_thread::get_id();
    g_closed = false;
}

bool UiDispatch::on_ui_thread() const { return std::this_thread::get_id() == g_ui_thread; }

// GLib runs the callback inside this call when the calling thread already owns the context;
// otherwise run_posted runs it later and frees it.
bool UiDispatch::post(std::function<void()> task) {
    if (g_closed) return false;
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted, new std::function<void()>(std::move(task)),
                               nullptr);
    return true;
}

PlatformResult UiDispatch::invoke(std::function<void()> task) {
    // Waiting here for the loop would block the very thread that has to run the task.
    if (on_ui_thread()) {
        task();
        return {};
    }
    if (g_closed) return std::unexpected(std::string("receiving on a closed channel"));
    // Shared because std::function needs a copyable callable and a promise is not; it also
    // outlives this call if the wait is given up.
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    post([task = std::move(task), done] {
        task();
        done->set_value();
    });
    // The loop may end before it runs the task: never wait forever for a closed loop.
    while (finished.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (g_closed) return std::unexpected(std::string("receiving on a closed channel"));
    }
    return {};
}

void UiDispatch::close() { g_closed = true; }

}  // namespace tolvarium::gtk
