#pragma once
// The notification-area icon. A status icon is used (not an indicator) because the program must
// see a left click on the icon, which shows the main window; right click opens the menu.

#include <expected>
#include <gtk/gtk.h>
#include <memory>
#include <string>

#include "platform/tray.hpp"

namespace tolvarium::gtk {

class DesktopTray {
public:
    // UI thread only. Builds the menu and the icon from `options`.
    static std::expected<std::unique_ptr<DesktopTray>, std::string> create(TrayIconOptions options);
    ~DesktopTray();
    DesktopTray(const DesktopTray&) = delete;
    DesktopTray& operator=(const DesktopTray&) = delete;

private:
    explicit DesktopTray(TrayIconOptions options) : options_(std::move(options)) {}
    TrayIconOptions options_;
    GtkStatusIcon* icon_ = nullptr;
    GtkWidget* menu_ = nullptr;
};

}  // namespace tolvarium::gtk
