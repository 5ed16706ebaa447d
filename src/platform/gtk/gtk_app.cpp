#include "platform/gtk/gtk_app.hpp"

#include <fmt/format.h>
#include <functional>
#include <gtk/gtk.h>
#include <unistd.h>

#include "platform/paths.hpp"
#include "platform/updater/updater_operations.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {

GtkApp::GtkApp(AppConfig config) : App(std::move(config)) {}

GtkApp::~GtkApp() = default;

std::expected<int, StartError> GtkApp::run(const AppBuilder& builder, int argc, char** argv) {
    auto log = module_logger("platform");
    if (!gtk_init_check(&argc, &argv)) return std::unexpected(StartError{StartError::Stage::Build, "cannot open the display"});

    // One instance per data folder, so separate profiles (and parallel tests) do not meet.
    const std::string data_dir = app_data_dir().value_or(std::filesystem::path("/")).string();
    const std::string name = fmt::format("instance-{:016x}", std::hash<std::string>{}(data_dir));
    std::vector<std::string> args(argv, argv + argc);
    if (!single_instance_.acquire(private_runtime_dir(config().identifier), name, args)) {
        log->info("another instance is running; handed over to it");
        return 0;
    }
    for (Plugin plugin : builder.plugins()) log->debug("plugin {}", plugin_name(plugin));
    if (const auto& handler = builder.second_instance_handler()) {
        single_instance_.listen([this, handler](const std::vector<std::string>& a, const std::string& cwd) {
            handler(*this, a, cwd);
        });
    }
    start_command_thread(builder.command_handler());

    for (const WindowOptions& options : config().windows) {
        if (auto created = create_window(options); !created) {
            return std::unexpected(StartError{StartError::Stage::Build, created.error()});
        }
    }
    if (builder.setup_hook()) {
        if (auto ready = builder.setup_hook()(*this); !ready) {
            return std::unexpected(StartError{StartError::Stage::Setup, ready.error()});
        }
    }
    log->info("ready");
    gtk_main();
    ui_.close();

    stop_command_thread();
    if (restart_) {
        single_instance_.release();
        ::execv(program_to_restart(*this).c_str(), argv);
        ::execv("/proc/self/exe", argv);  // the installed program would not start: keep this one
        log->error("restart failed");
    }
    return exit_code_;
}

std::shared_ptr<GtkWebWindow> GtkApp::live_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end() || !it->second->alive()) return nullptr;
    return it->second;
}

std::shared_ptr<Window> GtkApp::get_window(std::string_view label) { return live_window(label); }

std::expected<std::shared_ptr<Window>, std::string> GtkApp::create_native_window(const WindowOptions& options) {
    auto window = GtkWebWindow::create(options, ui_, [this](IpcRequest request) { deliver(std::move(request)); });
    if (!window->alive()) return std::unexpected(fmt::format("cannot create window `{}`", options.label));
    std::lock_guard lock(mutex_);
    windows_[options.label] = window;
    return std::shared_ptr<Window>(window);
}

PlatformResult GtkApp::emit(std::string_view event, const nlohmann::json& payload) {
    std::vector<std::shared_ptr<GtkWebWindow>> targets;
    {
        std::lock_guard lock(mutex_);
        for (auto& [label, window] : windows_) {
            if (window->alive()) targets.push_back(window);
        }
    }
    const std::string name(event);
    const std::string text = payload.dump();
    return ui_.invoke([&] {
        for (auto& window : targets) window->send_event(name, text);
    });
}

PlatformResult GtkApp::create_tray_icon(TrayIconOptions options) {
    std::expected<std::unique_ptr<GtkTray>, std::string> created = std::unexpected(std::string());
    if (auto r = ui_.invoke([&] { created = GtkTray::create(std::move(options)); }); !r) return r;
    if (!created) return std::unexpected(created.error());
    std::lock_guard lock(mutex_);
    tray_ = std::move(*created);
    return {};
}

void GtkApp::exit(int code) {
    exit_code_ = code;
    ui_.post([] { gtk_main_quit(); });
}

void GtkApp::restart() {
    restart_ = true;
    ui_.post([] { gtk_main_quit(); });
}

}  // namespace tolvarium::gtk
