#pragma once
// The running application as the program sees it, whatever the backend: its configuration and
// shared states, its windows, events to every page, the tray, global shortcuts, clipboard,
// dialogs, notifications, the system opener, exit and restart, and the UI thread.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/app_builder.hpp"
#include "platform/app_config.hpp"
#include "platform/clipboard.hpp"
#include "platform/dialogs.hpp"
#include "platform/ipc.hpp"
#include "platform/notifications.hpp"
#include "platform/opener.hpp"
#include "platform/shortcut.hpp"
#include "platform/state_registry.hpp"
#include "platform/tray.hpp"
#include "platform/window.hpp"

namespace tolvarium {

class CommandThread;

// The rules every backend shares live here once (which label may be created, where a page's call
// goes); a backend supplies only the native steps, so the desktop backend cannot drift from the
// headless one the tests drive.
class App {
public:
    explicit App(AppConfig config);
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const AppConfig& config() const { return config_; }
    StateRegistry& states() { return states_; }

    // The window with this label, or null.
    virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
    // Creates a window on the UI thread (call it there). Refuses a label already in use with
    // "a window with the label `{label}` already exists".
    std::expected<std::shared_ptr<Window>, std::string> create_window(const WindowOptions& options);
    // Sends the event with its JSON payload to the page of every window.
    virtual PlatformResult emit(std::string_view event, const nlohmann::json& payload) = 0;
    // Drops, without waiting, whatever the pages were handed but have not fetched yet (the
    // desktop backend's large replies, which may hold secrets in clear): called when the vault
    // locks. Any thread; never fails.
    virtual void forget_page_replies() {}
    // Creates the tray icon with its menu; it lives as long as the application.
    virtual PlatformResult create_tray_icon(TrayIconOptions options) = 0;

    virtual GlobalShortcuts& shortcuts() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual Dialogs& dialogs() = 0;
    virtual Notifications& notifications() = 0;
    virtual Opener& opener() = 0;

    // Ends the event loop; the process then exits with `code`.
    virtual void exit(int code) = 0;
    // Ends the event loop and starts the program again.
    virtual void restart() = 0;

    virtual bool on_ui_thread() const = 0;
    // Runs `task` on the UI thread and waits for it; at once when already there. Fails with
    // "receiving on a closed channel" when the UI thread takes no more work.
    virtual PlatformResult run_on_ui_thread(std::function<void()> task) = 0;

    // A call from a page: framework operations ("plugin:..."), checked against the window's
    // grants, run here; everything else goes to the command thread. Without a running command
    // thread the request is dropped, and its reply says so.
    void deliver(IpcRequest request);

protected:
    // The native step of create_window, on the UI thread; the label is known to be free.
    virtual std::expected<std::shared_ptr<Window>, std::string> create_native_window(const WindowOptions& options) = 0;

    // From here on, deliver() hands commands to `handler` on the command thread.
    void start_command_thread(CommandHandler handler);
    // Stops the command thread and joins it; requests still queued are answered as dropped.
    void stop_command_thread();

private:
    AppConfig config_;
    StateRegistry states_;
    std::mutex command_mutex_;
    std::unique_ptr<CommandThread> command_thread_;
};

}  // namespace tolvarium
