/*
 * Carries the program from start to exit code on the UI thread, while a command thread answers the
 * pages' requests. run() settles the environment before GTK opens the display, claims the instance
 * name, starts the command thread, creates the windows and enters the main loop. A promise joins
 * the two threads: requests wait on it until set-up has succeeded, failed or been given up, so
 * once it exists it must be set exactly once on the way out. mutex_ guards the window map and the
 * tray pointer and is not held around calls to ui_.
 */
#include "platform/gtk/gtk_app.hpp"

#include <fmt/format.h>
#include <functional>
#include <future>
#include <gtk/gtk.h>
#include <malloc.h>
#include <unistd.h>

#include "platform/gtk/acceleration_policy.hpp"
#include "platform/gtk/reply_bodies.hpp"
#include "platform/gtk/script_engine.hpp"
#include "platform/gtk/software_drawing.hpp"
#include "platform/gtk/web_process_heap.hpp"
#include "platform/paths.hpp"
#include "platform/updater/updater_operations.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {

GtkApp::GtkApp(AppConfig config) : App(std::move(config)) {}

GtkApp::~GtkApp() = default;

void GtkApp::prepare_web_process_environment() {
    choose_script_engine_for_web_processes();
    choose_heap_trim_for_web_processes();
    choose_drawing_setup(configured_acceleration_policy());
}

std::expected<int, StartError> GtkApp::run(const AppBuilder& builder, int argc, char** argv) {
    auto log = module_logger("platform");
    prepare_web_process_environment();
    if (!gtk_init_check(&argc, &argv)) return std::unexpected(StartError{StartError::Stage::Build, "cannot open the display"});

    // One instance per data folder, so separate profiles (and parallel tests) do not meet.
    const std::string data_dir = app_data_dir().value_or(std::filesystem::path("/")).string();
    // The hash is padded to sixteen hex digits: 0x2a would give "instance-000000000000002a".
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
    // Set-up (the vault, the tray, the shortcut) runs once the main window shows its first frame,
    // so the splash is on screen while the vault opens; the page's requests wait for set-up, since
    // they need what it builds, and are refused when it failed.
    struct SetupState {
        std::promise<bool> done;
        bool started = false;
        bool loop_ended = false;  // a task still queued in the loop then does nothing
        std::optional<StartError> failure;
    };
    auto state = std::make_shared<SetupState>();
    std::shared_future<bool> ready = state->done.get_future().share();
    // The command thread blocks in ready.get() at its first request; a false answer stops the
    // request before the handler sees it.
    start_command_thread([handler = builder.command_handler(), ready](IpcRequest& request) {
        return ready.get() && handler && handler(request);
    });

    for (const WindowOptions& options : config().windows) {
        if (auto created = create_window(options); !created) {
            // Answer the promise before stopping the thread, which may be waiting on it for a
            // request that an earlier window already sent.
            state->done.set_value(false);
            stop_command_thread();
            return std::unexpected(StartError{StartError::Stage::Build, created.error()});
        }
    }
    std::function<void()> run_setup = [this, state, &builder, log] {
        // The first frame and the timer can both get here; exchange() lets one through, so the
        // hook runs at most once and the promise is not set twice, which would throw.
        if (state->loop_ended || std::exchange(state->started, true)) return;
        if (builder.setup_hook()) {
            if (auto done = builder.setup_hook()(*this); !done) {
                state->failure = StartError{StartError::Stage::Setup, done.error()};
                state->done.set_value(false);
                // With no visible window this runs before gtk_main(), when there is no loop to
                // quit; the stored failure then keeps run() from entering it.
                if (gtk_main_level() > 0) gtk_main_quit();
                return;
            }
        }
        state->done.set_value(true);
        // Start-up decoded images and read files it then let go of: give those pages back now,
        // or the allocator keeps them for the life of the process.
        malloc_trim(0);
        log->info("ready");
    };
    guint latest = 0;
    if (auto first = first_visible_window()) {
        first->after_first_frame(run_setup);
        // A window that never draws (a display that shows nothing) must not hold set-up back.
        latest = g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, kSetupAtTheLatestSeconds,
            +[](gpointer task) -> gboolean {
                (*static_cast<std::function<void()>*>(task))();
                // One shot is enough: GLib drops the source and calls the function that deletes
                // the copied task.
                return G_SOURCE_REMOVE;
            },
            new std::function<void()>(run_setup), +[](gpointer task) { delete static_cast<std::function<void()>*>(task); });
    } else {
        run_setup();
    }
    if (!state->failure) gtk_main();
    ui_.close();
    state->loop_ended = true;
    // Only when set-up never started is the timer surely still pending; after it has fired its id
    // is gone, and g_source_remove() would complain.
    if (latest != 0 && !state->started) g_source_remove(latest);

    // A loop that ended before set-up leaves the promise open, and a request waiting on it would
    // keep the command thread from finishing.
    if (!state->started) state->done.set_value(false);
    stop_command_thread();
    if (state->failure) return std::unexpected(*state->failure);
    if (restart_) {
        // Give the name up first, since the program that takes over this process claims it again
        // in its own run(). execv() comes back only on failure, so the error below means that both
        // tries failed.
        single_instance_.release();
        ::execv(program_to_restart(*this).c_str(), argv);
        ::execv("/proc/self/exe", argv);  // the installed program would not start: keep this one
        log->error("restart failed");
    }
    return exit_code_;
}

std::shared_ptr<GtkWebWindow> GtkApp::first_visible_window() {
    for (const WindowOptions& options : config().windows) {
        if (!options.visible) continue;
        if (auto window = live_window(options.label)) return window;
    }
    return nullptr;
}

std::shared_ptr<GtkWebWindow> GtkApp::live_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    // The lock covers the lookup and the copy of the pointer; the caller's copy then keeps the
    // window object alive. A closed window may stay in the map but reads as absent here, and a new
    // one with the same label replaces it.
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
    // Copy the live windows under the lock and send outside it: holding mutex_ while waiting for
    // the UI thread could deadlock with a UI task that looks up a window.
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

void GtkApp::forget_page_replies() {
    (void)ui_.post([] { drop_all_reply_bodies(); });
}

PlatformResult GtkApp::create_tray_icon(TrayIconOptions options) {
    // Starts as an error because a default-made value would be a null tray that counts as success.
    std::expected<std::unique_ptr<GtkTray>, std::string> created = std::unexpected(std::string());
    if (auto r = ui_.invoke([&] { created = GtkTray::create(std::move(options)); }); !r) return r;
    if (!created) return std::unexpected(created.error());
    std::lock_guard lock(mutex_);
    tray_ = std::move(*created);
    return {};
}

void GtkApp::exit(int code) {
    // Stored before the quit is posted, so run() finds the code once gtk_main() returns.
    exit_code_ = code;
    ui_.post([] { gtk_main_quit(); });
}

void GtkApp::restart() {
    restart_ = true;
    ui_.post([] { gtk_main_quit(); });
}

}  // namespace tolvarium::gtk
