#pragma once
// The desktop backend: GTK 3 windows holding WebKitGTK web views, a status icon, keybinder
// shortcuts, the GTK clipboard and dialogs, libnotify notifications, single instance.

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/app.hpp"
#include "platform/app_builder.hpp"
#include "platform/gtk/gtk_services.hpp"
#include "platform/gtk/gtk_tray.hpp"
#include "platform/gtk/gtk_window.hpp"
#include "platform/gtk/single_instance.hpp"
#include "platform/gtk/ui_dispatch.hpp"

namespace tolvarium::gtk {

class GtkApp : public App {
public:
    explicit GtkApp(AppConfig config);
    ~GtkApp() override;

    // Runs the application on the calling thread (the UI thread): hands over to a running
    // instance and answers 0, or creates the declared windows and runs the main loop, in which
    // the set-up hook runs on this thread once the first shown window drew its first frame (at
    // the latest kSetupAtTheLatestSeconds after start); the page's requests are handled only
    // after it. Answers the exit code, or set-up's error.
    std::expected<int, StartError> run(const AppBuilder& builder, int argc, char** argv);

    // Sets the variables the web processes read as they start (script engine, allocator, drawing
    // set-up, which GDK reads too as it opens the display). It changes the environment, so the
    // program calls it first thing, before any thread starts; run() calls it again for hosts that
    // start the backend themselves (a no-op when done).
    static void prepare_web_process_environment();

    std::shared_ptr<Window> get_window(std::string_view label) override;
    PlatformResult emit(std::string_view event, const nlohmann::json& payload) override;
    void forget_page_replies() override;
    PlatformResult create_tray_icon(TrayIconOptions options) override;
    GlobalShortcuts& shortcuts() override { return shortcuts_; }
    Clipboard& clipboard() override { return clipboard_; }
    Dialogs& dialogs() override { return dialogs_; }
    Notifications& notifications() override { return notifications_; }
    Opener& opener() override { return opener_; }
    void exit(int code) override;
    void restart() override;
    bool on_ui_thread() const override { return ui_.on_ui_thread(); }
    PlatformResult run_on_ui_thread(std::function<void()> task) override { return ui_.invoke(std::move(task)); }

protected:
    std::expected<std::shared_ptr<Window>, std::string> create_native_window(const WindowOptions& options) override;

private:
    std::shared_ptr<GtkWebWindow> live_window(std::string_view label);
    // The first declared window shown at start, whose first frame set-up waits for.
    std::shared_ptr<GtkWebWindow> first_visible_window();

    static constexpr unsigned kSetupAtTheLatestSeconds = 3;

    UiDispatch ui_;
    GtkShortcuts shortcuts_;
    GtkTextClipboard clipboard_{ui_};
    GtkDialogs dialogs_{ui_};
    GtkNotifications notifications_;
    GtkOpener opener_;
    SingleInstance single_instance_;

    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<GtkWebWindow>, std::less<>> windows_;
    std::unique_ptr<GtkTray> tray_;
    int exit_code_ = 0;
    bool restart_ = false;
};

}  // namespace tolvarium::gtk
