#pragma once
// The notification-area icon. A status icon is used (not an indicator) because the program must
// see a left click on the icon, which shows the main window; right click opens the menu.

#include <expected>
#include <gtk/gtk.h>
#include <memory>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/tray.hpp"

namespace tolvarium::gtk {

class GtkTray {
public:
    // UI thread only. Builds the menu and the icon from `options`.
    static std::expected<std::unique_ptr<GtkTray>, std::string> create(TrayIconOptions options);
    ~GtkTray();
    GtkTray(const GtkTray&) = delete;
    GtkTray& operator=(const GtkTray&) = delete;

private:
    explicit GtkTray(TrayIconOptions options) : options_(std::move(options)) {}
    TrayIconOptions options_;
    GObjectPtr<GtkStatusIcon> icon_;
    GObjectPtr<GtkWidget> menu_;
};

}  // namespace tolvarium::gtk
