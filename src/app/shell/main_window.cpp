#include "app/shell/main_window.hpp"

namespace tolvarium {

std::shared_ptr<Window> get_main_window(App& app) {
    auto window = app.get_window(kMainWindowLabel);
    if (!window || !window->is_webview_window()) return nullptr;
    return window;
}

void on_main_window_event(const std::shared_ptr<Window>& window) {
    std::weak_ptr<Window> weak = window;
    window->on_event([weak](WindowEvent& event) {
        if (event.kind() != WindowEventKind::CloseRequested) return;
        event.prevent_close();
        if (auto held = weak.lock()) (void)held->hide();
    });
}

void on_second_instance(App& app, const std::vector<std::string>& /*args*/, const std::string& /*cwd*/) {
    auto window = get_main_window(app);
    if (!window) return;
    (void)window->show();
    (void)window->set_focus();
    (void)window->unminimize();
}

bool show_main_window(App& app) {
    auto window = get_main_window(app);
    if (!window) return false;
    (void)window->show();
    (void)window->set_focus();
    return true;
}

}  // namespace tolvarium
