#pragma once
// The headless backend: the whole application without a display. It runs the set-up hook and a
// UI loop like a desktop backend, keeps windows, tray and shortcuts as plain values, records
// every platform call, and lets tests act as the user (tray clicks, menu choices, shortcut
// presses, close buttons, second launches).

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/app.hpp"
#include "platform/app_builder.hpp"
#include "platform/headless/event_hub.hpp"
#include "platform/headless/headless_services.hpp"
#include "platform/headless/headless_window.hpp"
#include "platform/headless/recorder.hpp"
#include "platform/headless/ui_loop.hpp"

namespace tolvarium {

class HeadlessApp : public App {
public:
    explicit HeadlessApp(AppConfig config);
    ~HeadlessApp() override;

    // Runs the application on the calling thread, which becomes the UI thread: records the
    // plugins, starts the command thread, creates the declared windows, runs the set-up hook and
    // then the loop until exit(). A failing set-up answers its error without entering the loop.
    std::expected<int, StartError> run(const AppBuilder& builder);

    // For tests: run() on a thread of its own; answers once set-up has returned, with its result.
    std::expected<void, std::string> start(const AppBuilder& builder);
    // Ends the loop (exit code 0 unless exit() came first) and joins the thread of start().
    void stop();
    // The exit code once the loop has ended.
    std::optional<int> exit_code() const;

    // --- App -----------------------------------------------------------------------------
    std::shared_ptr<Window> get_window(std::string_view label) override;
    PlatformResult emit(std::string_view event, const nlohmann::json& payload) override;
    void forget_page_replies() override { recorder_->record("app.forget_page_replies"); }
    PlatformResult create_tray_icon(TrayIconOptions options) override;
    GlobalShortcuts& shortcuts() override { return shortcuts_; }
    Clipboard& clipboard() override { return clipboard_; }
    Dialogs& dialogs() override { return dialogs_; }
    Notifications& notifications() override { return notifications_; }
    Opener& opener() override { return opener_; }
    void exit(int code) override;
    void restart() override;
    bool on_ui_thread() const override { return loop_.on_ui_thread(); }
    PlatformResult run_on_ui_thread(std::function<void()> task) override { return loop_.invoke(std::move(task)); }

    // --- what tests read -----------------------------------------------------------------
    Recorder& recorder() { return *recorder_; }
    std::shared_ptr<HeadlessWindow> headless_window(std::string_view label);
    HeadlessShortcuts& headless_shortcuts() { return shortcuts_; }
    HeadlessClipboard& headless_clipboard() { return clipboard_; }
    HeadlessDialogs& headless_dialogs() { return dialogs_; }
    EventHub& events() { return events_; }
    // The tray as created, if it was.
    std::optional<TrayIconOptions> tray() const;

    // --- the user, simulated on the UI thread (each waits until handled) ------------------
    PlatformResult click_tray(const TrayIconEvent& event);
    PlatformResult choose_menu_item(const std::string& id);
    // Presses or releases the registered combination `accelerator` (parsed); fails when none
    // is registered for it.
    PlatformResult press_shortcut(std::string_view accelerator, ShortcutState state);
    // The window's close button: the handlers run; unless one prevents it the window is destroyed.
    PlatformResult request_close(const std::string& label);
    PlatformResult launch_second_instance(const std::vector<std::string>& args, const std::string& cwd);

protected:
    std::expected<std::shared_ptr<Window>, std::string> create_native_window(const WindowOptions& options) override;

private:
    std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
    UiLoop loop_;
    EventHub events_;
    HeadlessShortcuts shortcuts_{recorder_};
    HeadlessClipboard clipboard_{recorder_};
    HeadlessDialogs dialogs_{recorder_};
    HeadlessNotifications notifications_{recorder_};
    HeadlessOpener opener_{recorder_};

    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<HeadlessWindow>, std::less<>> windows_;
    std::optional<TrayIconOptions> tray_;
    SecondInstanceHandler second_instance_;
    std::optional<int> exit_code_;
    std::thread thread_;
};

}  // namespace tolvarium
