#include "platform/headless/headless_app.hpp"

#include <fmt/format.h>
#include <future>

#include "platform/updater/updater_operations.hpp"

namespace tolvarium {

HeadlessApp::HeadlessApp(AppConfig config) : App(std::move(config)) {}

HeadlessApp::~HeadlessApp() { stop(); }

std::expected<int, StartError> HeadlessApp::run(const AppBuilder& builder) {
    for (Plugin plugin : builder.plugins()) recorder_->record("app.plugin", {{"name", plugin_name(plugin)}});
    {
        std::lock_guard lock(mutex_);
        // Stored under the lock because launch_second_instance() may read it from another thread.
        second_instance_ = builder.second_instance_handler();
    }
    start_command_thread(builder.command_handler());
    // Starts out as success and is filled in by the callback below, which can hold it by reference
    // because run() does not return before the loop does.
    std::expected<void, StartError> setup_result;
    int code = loop_.run([&] {
        for (const WindowOptions& options : config().windows) {
            // The first window that fails ends set-up: later windows are not created and the hook
            // is not called.
            if (auto created = create_window(options); !created) {
                setup_result = std::unexpected(StartError{StartError::Stage::Build, created.error()});
                loop_.quit(1);
                return;
            }
        }
        if (builder.setup_hook()) {
            recorder_->record("app.setup");
            if (auto ran = builder.setup_hook()(*this); !ran) {
                setup_result = std::unexpected(StartError{StartError::Stage::Setup, ran.error()});
            }
        }
        if (!setup_result) loop_.quit(1);
    });
    {
        std::lock_guard lock(mutex_);
        // After a failed set-up the code is not stored; the caller gets the StartError instead.
        if (setup_result) exit_code_ = code;
    }
    stop_command_thread();
    // Wakes readers blocked in next(), so they need not sit out their full wait once the
    // application has ended.
    events_.close_all();
    if (!setup_result) return std::unexpected(setup_result.error());
    return code;
}

std::expected<void, std::string> HeadlessApp::start(const AppBuilder& builder) {
    // The promise and the flag are shared between the wrapped hook and the thread's closure, both
    // of which must be copyable and may outlive this call.
    auto setup_done = std::make_shared<std::promise<std::expected<void, std::string>>>();
    auto result = setup_done->get_future();
    auto setup_ran = std::make_shared<std::atomic<bool>>(false);
    AppBuilder wrapped = builder;
    // Replaces the hook in a copy of the builder, leaving the caller's own unchanged. The original
    // hook is captured by value and may be empty, which counts as success.
    wrapped.setup([setup_done, setup_ran, hook = builder.setup_hook()](App& app) {
        std::expected<void, std::string> outcome;
        if (hook) outcome = hook(app);
        // Set before the promise is fulfilled, so the thread below knows not to fulfil it again; a
        // second set_value would throw.
        setup_ran->store(true);
        setup_done->set_value(outcome);
        return outcome;
    });
    thread_ = std::thread([this, wrapped, setup_done, setup_ran] {
        auto ran = run(wrapped);
        // A declared window that could not be created ends the run before set-up.
        if (!setup_ran->load()) setup_done->set_value(ran ? std::expected<void, std::string>{}
                                                          : std::unexpected(ran.error().message));
    });
    return result.get();
}

// Quitting has to come before joining, or the join would wait for a loop that nobody ends. The
// joinable test covers a second call, such as the destructor's after an explicit stop(), and an
// app that used run() directly and has no thread.
void HeadlessApp::stop() {
    loop_.quit(0);
    if (thread_.joinable()) thread_.join();
}

std::optional<int> HeadlessApp::exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
}

std::shared_ptr<Window> HeadlessApp::get_window(std::string_view label) { return headless_window(label); }

std::shared_ptr<HeadlessWindow> HeadlessApp::headless_window(std::string_view label) {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
}

std::expected<std::shared_ptr<Window>, std::string> HeadlessApp::create_native_window(const WindowOptions& options) {
    nlohmann::json fields = {{"label", options.label},
                             {"page", options.page},
                             {"title", options.title},
                             {"resizable", options.resizable},
                             {"decorations", options.decorations},
                             {"always_on_top", options.always_on_top},
                             {"skip_taskbar", options.skip_taskbar},
                             {"centered", options.centered},
                             {"visible", options.visible}};
    // An absent size is recorded as null, so the field is present either way; a size of 800 by 600
    // becomes an array with 800 first and 600 second.
    auto size_json = [](const std::optional<LogicalSize>& size) {
        return size ? nlohmann::json::array({size->width, size->height}) : nlohmann::json();
    };
    fields["inner_size"] = size_json(options.inner_size);
    fields["min_inner_size"] = size_json(options.min_inner_size);
    fields["max_inner_size"] = size_json(options.max_inner_size);
    fields["icon"] = options.icon ? nlohmann::json(options.icon->source) : nlohmann::json();
    recorder_->record("window.create", fields);
    // The attempt is already on record here, so a test that makes creation fail still sees what
    // was asked for, while no window is added.
    if (auto failure = recorder_->failure("window.create")) return std::unexpected(*failure);
    std::lock_guard lock(mutex_);
    auto window = std::make_shared<HeadlessWindow>(options, recorder_);
    // Channel messages travel through the same hub as events, told apart by the channel number
    // being set. The name stays empty, and the label goes into the event's window field so that
    // only that window's page takes the message.
    window->set_channel_sink([this](const std::string& label, std::int64_t channel, nlohmann::json message) {
        events_.publish(AppEvent{"", std::move(message), channel, label});
    });
    windows_.emplace(options.label, window);
    return window;
}

PlatformResult HeadlessApp::emit(std::string_view event, const nlohmann::json& payload) {
    recorder_->record("app.emit", {{"event", event}, {"payload", payload}});
    if (auto failure = recorder_->failure("app.emit")) return std::unexpected(*failure);
    // Leaves channel and window unset, which marks this as an ordinary event for every subscriber.
    events_.publish(AppEvent{std::string(event), payload});
    return {};
}

PlatformResult HeadlessApp::create_tray_icon(TrayIconOptions options) {
    nlohmann::json menu = nlohmann::json::array();
    for (const MenuEntry& entry : options.menu) {
        // An entry that is not a MenuItem is recorded as a separator, so the recorded array keeps
        // the menu's order and length.
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            menu.push_back({{"id", item->id}, {"text", item->text}, {"enabled", item->enabled},
                            {"accelerator", item->accelerator}});
        } else {
            menu.push_back({{"separator", true}});
        }
    }
    recorder_->record("tray.create", {{"id", options.id},
                                      {"icon", options.icon.source},
                                      {"tooltip", options.tooltip},
                                      {"menu_on_left_click", options.menu_on_left_click},
                                      {"menu", menu}});
    if (auto failure = recorder_->failure("tray.create")) return std::unexpected(*failure);
    std::lock_guard lock(mutex_);
    // Moved only after its fields were recorded above. A later call replaces the tray, handlers
    // included.
    tray_ = std::move(options);
    return {};
}

void HeadlessApp::exit(int code) {
    recorder_->record("app.exit", {{"code", code}});
    {
        std::lock_guard lock(mutex_);
        exit_code_ = code;
    }
    loop_.quit(code);
}

// Starts no program: the path is only recorded, and the loop is asked to end with code 0.
void HeadlessApp::restart() {
    recorder_->record("app.restart", {{"program", program_to_restart(*this).string()}});
    loop_.quit(0);
}

std::optional<TrayIconOptions> HeadlessApp::tray() const {
    std::lock_guard lock(mutex_);
    return tray_;
}

PlatformResult HeadlessApp::click_tray(const TrayIconEvent& event) {
    // Works on a copy taken under the lock, so the handler runs with the mutex free and may itself
    // create a new tray icon without disturbing this one.
    auto tray = this->tray();
    if (!tray) return std::unexpected(std::string("no tray icon"));
    return loop_.invoke([&] {
        if (tray->on_icon_event) tray->on_icon_event(event);
    });
}

PlatformResult HeadlessApp::choose_menu_item(const std::string& id) {
    auto tray = this->tray();
    if (!tray) return std::unexpected(std::string("no tray icon"));
    return loop_.invoke([&] {
        if (tray->on_menu_event) tray->on_menu_event(TrayMenuEvent{id});
    });
}

PlatformResult HeadlessApp::press_shortcut(std::string_view accelerator, ShortcutState state) {
    // Parsing and lookup happen on the calling thread; a malformed or unregistered combination is
    // answered from here without involving the loop. Only the handler runs on the UI thread.
    auto parsed = parse_accelerator(accelerator);
    if (!parsed) return std::unexpected(parsed.error());
    auto handler = shortcuts_.handler_for(*parsed);
    if (!handler) return std::unexpected(fmt::format("{} is not registered", parsed->text()));
    return loop_.invoke([&] { (*handler)(*parsed, state); });
}

PlatformResult HeadlessApp::request_close(const std::string& label) {
    auto window = headless_window(label);
    if (!window) return std::unexpected(fmt::format("no window `{}`", label));
    return loop_.invoke([&] {
        // A true answer means a handler kept the window open, so nothing more happens. Otherwise
        // Destroyed is delivered while the window can still be found by its label.
        if (window->deliver_event(WindowEventKind::CloseRequested)) return;
        window->deliver_event(WindowEventKind::Destroyed);
        recorder_->record("window.destroyed", {{"label", label}});
        // Taken only now because the handlers above may call get_window(), which locks the same
        // non-recursive mutex. The local pointer keeps the window alive past the erase.
        std::lock_guard lock(mutex_);
        windows_.erase(label);
    });
}

PlatformResult HeadlessApp::launch_second_instance(const std::vector<std::string>& args, const std::string& cwd) {
    SecondInstanceHandler handler;
    {
        std::lock_guard lock(mutex_);
        // Copied out so that the handler is called without the lock. If the builder gave none, the
        // launch is still recorded and the call does nothing else on the UI thread.
        handler = second_instance_;
    }
    recorder_->record("app.second_instance", {{"args", args}, {"cwd", cwd}});
    return loop_.invoke([&] {
        if (handler) handler(*this, args, cwd);
    });
}

}  // namespace tolvarium
