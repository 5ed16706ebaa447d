#include "app/shell/tray_menu.hpp"

#include "commands/vault_commands.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/quick_access.hpp"
#include "app/shell/shell_commands.hpp"

namespace tolvarium {

std::vector<MenuEntry> tray_menu_entries() {
    return {
        MenuItem{"show", "Mostrar Tolvarium"},
        MenuItem{"quick", "Acceso rápido"},
        MenuSeparator{},
        MenuItem{"lock", "🔒 Bloquear"},
        MenuSeparator{},
        MenuItem{"quit", "Salir"},
    };
}

PlatformResult build_tray(App& app, Runtime& runtime) {
    TrayIconOptions options;
    // Without a configured icon the backend shows its generic one rather than no tray at all.
    options.icon = app.config().default_window_icon.value_or(Icon{});
    options.tooltip = "Tolvarium";
    options.menu = tray_menu_entries();
    options.menu_on_left_click = false;
    App* target = &app;
    Runtime* tasks = &runtime;
    options.on_icon_event = [target](const TrayIconEvent& event) { on_tray_icon_event(*target, event); };
    options.on_menu_event = [target, tasks](const TrayMenuEvent& event) { on_tray_menu_event(*target, *tasks, event); };
    return app.create_tray_icon(std::move(options));
}

void on_tray_icon_event(App& app, const TrayIconEvent& event) {
    if (event.kind != TrayIconEventKind::Click || event.button != MouseButton::Left || event.state != ButtonState::Up) {
        return;
    }
    show_main_window(app);
}

void on_tray_menu_event(App& app, Runtime& runtime, const TrayMenuEvent& event) {
    if (event.id == "quick") {
        toggle_quick_access_window(app);
    } else if (event.id == "show") {
        show_main_window(app);
    } else if (event.id == "lock") {
        const bool has_main = get_main_window(app) != nullptr;
        auto vault = app.states().try_get<SharedVault>();
        App* target = &app;
        runtime.spawn([target, vault, has_main] {
            if (vault) commands::vault_lock(*vault);
            if (has_main) (void)target->emit(kTrayLockEvent, nullptr);
        });
        if (has_main) show_main_window(app);
    } else if (event.id == "quit") {
        commands::clear_pending_clipboard(app);
        app.exit(0);
    }
}

}  // namespace tolvarium
