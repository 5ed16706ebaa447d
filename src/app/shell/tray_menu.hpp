#pragma once
// The tray icon and its menu: "Mostrar Tolvarium", "Acceso rápido", a separator, "🔒 Bloquear",
// a separator, "Salir"; tooltip "Tolvarium"; the menu opens on the right button only.

#include <vector>

#include "app/runtime/runtime.hpp"
#include "platform/app.hpp"

namespace tolvarium {

inline constexpr const char* kTrayLockEvent = "tray-lock";

std::vector<MenuEntry> tray_menu_entries();

// Creates the icon (the configuration's default window icon; an empty source lets the backend
// use its generic icon) with the menu and both handlers. Fails with the platform's error.
// `runtime` runs the lock item's vault step (below) and must outlive the tray.
PlatformResult build_tray(App& app, Runtime& runtime);

// A released left click brings window `main` forward; every other icon event does nothing.
void on_tray_icon_event(App& app, const TrayIconEvent& event);

// `show`: window `main` forward; `quick`: toggle quick access; `quit`: exit with 0.
// `lock`: locks the vault itself (the `vault_lock` body) and only then sends `tray-lock` (null)
// to every page, so a page that is hung, reloading or elsewhere cannot leave the vault open;
// while `main` exists it is brought forward. The vault step runs on `runtime`, since the UI
// thread never waits for the vault's lock; a vault not yet registered is left as it is.
// Failures are ignored; other ids do nothing.
void on_tray_menu_event(App& app, Runtime& runtime, const TrayMenuEvent& event);

}  // namespace tolvarium
