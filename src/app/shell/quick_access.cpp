#include "app/shell/quick_access.hpp"

#include "support/logging.hpp"

namespace tolvarium {
namespace {

std::string with_command_or_control(std::string_view text) {
    std::string out;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find("Ctrl", start);
        if (at == std::string_view::npos) break;
        out.append(text.substr(start, at - start));
        out += "CommandOrControl";
        start = at + 4;
    }
    out.append(text.substr(start));
    return out;
}

}  // namespace

WindowOptions quick_access_window_options(const App& app) {
    WindowOptions options;
    options.label = kQuickAccessLabel;
    options.page = "index.html";
    options.title = "Tolvarium";
    options.inner_size = LogicalSize{480, 580};
    options.min_inner_size = LogicalSize{480, 580};
    options.max_inner_size = LogicalSize{480, 580};
    options.resizable = false;
    options.decorations = false;
    options.always_on_top = true;
    options.skip_taskbar = true;
    options.centered = true;
    options.icon = app.config().default_window_icon;
    return options;
}

void toggle_quick_access_window(App& app) {
    if (auto window = app.get_window(kQuickAccessLabel)) {
        auto visible = window->is_visible();
        if (visible && *visible) {
            (void)window->hide();
        } else {
            (void)window->show();
            (void)window->set_focus();
        }
        return;
    }
    if (auto created = app.create_window(quick_access_window_options(app)); !created) {
        module_logger("shell")->warn("quick-access window could not be created: {}", created.error());
    }
}

void on_quick_access_shortcut(App& app, ShortcutState state) {
    if (state == ShortcutState::Pressed) toggle_quick_access_window(app);
}

std::expected<void, std::string> register_quick_access_shortcut(App& app, std::string_view accelerator) {
    const std::string text = with_command_or_control(accelerator);
    std::expected<void, std::string> outcome;
    auto ran = app.run_on_ui_thread([&] {
        (void)app.shortcuts().unregister_all();
        auto parsed = parse_accelerator(text);
        if (!parsed) {
            outcome = std::unexpected(parsed.error());
            return;
        }
        App* target = &app;
        auto registered = app.shortcuts().register_shortcut(
            *parsed, [target](const Accelerator&, ShortcutState state) { on_quick_access_shortcut(*target, state); });
        if (!registered) outcome = std::unexpected(registered.error());
    });
    if (!ran) return std::unexpected(ran.error());
    return outcome;
}

}  // namespace tolvarium
