#pragma once
// The tray icon and its menu: "Mostrar Tolvarium", "Acceso rápido", a separator, "🔒 Bloquear",
// a separator, "Salir"; tooltip "Tolvarium"; the menu opens on the right button only.

#include <vector>

#include "platform/app.hpp"

namespace tolvarium {

inline constexpr const char* kTrayLockEvent = "tray-lock";

std::vector<MenuEntry> tray_menu_entries();

// Creates the icon (the configuration's default window icon; an empty source lets the backend
// use its generic icon) with the menu and both handlers. Fails with the platform's error.
PlatformResult build_tray(App& app);

// A released left click brings window `main` forward; every other icon event does nothing.
void on_tray_icon_event(App& app, const TrayIconEvent& event);

// `show`: window `main` forward; `quick`: toggle quick access; `lock`: send `tray-lock` (null)
// to every page, then bring `main` forward (only while `main` exists); `quit`: exit with 0.
// Failures are ignored; other ids do nothing.
void on_tray_menu_event(App& app, const TrayMenuEvent& event);

}  // namespace tolvarium
