/*
 * Builds a status icon and its menu from the options and turns their GTK signals into the
 * callbacks those options carry. create() makes the menu first, then the icon, and connects the
 * icon's signals last, so a click finds the menu ready. The handlers get the GtkTray as their data
 * pointer and read the options kept in it, so the object must stay at one address for as long as
 * they are connected.
 */
#include "platform/gtk/gtk_tray.hpp"

#include "platform/gtk/icon_loader.hpp"

// GtkStatusIcon is deprecated in GTK 3 but is the one tray icon that reports left clicks.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace tolvarium::gtk {

std::expected<std::unique_ptr<GtkTray>, std::string> GtkTray::create(TrayIconOptions options) {
    std::unique_ptr<GtkTray> tray(new GtkTray(std::move(options)));
    // Returning the unique_ptr moves only the ownership, so this pointer stays right for the
    // handlers.
    GtkTray* self = tray.get();

    tray->menu_ = GObjectPtr<GtkWidget>::sink(gtk_menu_new());
    for (const MenuEntry& entry : tray->options_.menu) {
        GtkWidget* widget = nullptr;
        if (const auto* item = std::get_if<MenuItem>(&entry)) {
            widget = gtk_menu_item_new_with_label(item->text.c_str());
            gtk_widget_set_sensitive(widget, item->enabled);
            // The item carries its own copy of the id, which g_free releases along with the
            // widget.
            g_object_set_data_full(G_OBJECT(widget), "tolvarium-id", g_strdup(item->id.c_str()), g_free);
            g_signal_connect(widget, "activate", G_CALLBACK(+[](GtkMenuItem* menu_item, gpointer data) {
                                 auto* me = static_cast<GtkTray*>(data);
                                 const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(menu_item), "tolvarium-id"));
                                 if (me->options_.on_menu_event && id != nullptr) me->options_.on_menu_event(TrayMenuEvent{id});
                             }),
                             self);
        } else {
            widget = gtk_separator_menu_item_new();
        }
        // An early return destroys the half-built tray, which is why the destructor tests icon_
        // and menu_ before using them.
        if (widget == nullptr) return std::unexpected(std::string("cannot create a tray menu item"));
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_.get()), widget);
    }
    gtk_widget_show_all(tray->menu_.get());

    auto pixbuf = load_icon(tray->options_.icon);
    // A status icon is no widget and comes with a full reference, so the handle takes it over
    // without sink(). An image that did not load gives way to a themed icon.
    tray->icon_ = GObjectPtr<GtkStatusIcon>(pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf.get())
                                                   : gtk_status_icon_new_from_icon_name("dialog-password"));
    if (!tray->icon_) return std::unexpected(std::string("cannot create the tray icon"));
    gtk_status_icon_set_tooltip_text(tray->icon_.get(), tray->options_.tooltip.c_str());
    gtk_status_icon_set_visible(tray->icon_.get(), TRUE);

    g_signal_connect(tray->icon_.get(), "button-release-event",
                     G_CALLBACK(+[](GtkStatusIcon*, GdkEventButton* event, gpointer data) -> gboolean {
                         auto* me = static_cast<GtkTray*>(data);
                         TrayIconEvent e;
                         e.kind = TrayIconEventKind::Click;
                         e.state = ButtonState::Up;
                         // Button 1 is Left and 3 is Right; 2 and any higher number end as Middle.
                         e.button = event->button == 1 ? MouseButton::Left
                                    : event->button == 3 ? MouseButton::Right
                                                         : MouseButton::Middle;
                         if (me->options_.on_icon_event) me->options_.on_icon_event(e);
                         if (e.button == MouseButton::Left && me->options_.menu_on_left_click) {
                             gtk_menu_popup_at_pointer(GTK_MENU(me->menu_.get()), reinterpret_cast<GdkEvent*>(event));
                         }
                         return FALSE;
                     }),
                     self);
    // GTK raises this signal when the user asks for the context menu, so that path does not depend
    // on menu_on_left_click.
    g_signal_connect(tray->icon_.get(), "popup-menu", G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer data) {
                         auto* me = static_cast<GtkTray*>(data);
                         gtk_menu_popup(GTK_MENU(me->menu_.get()), nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
                     }),
                     self);
    return tray;
}

GtkTray::~GtkTray() {
    // The icon's signals point at this object: disconnect them before it goes.
    if (icon_) g_signal_handlers_disconnect_by_data(icon_.get(), this);
    icon_.reset();
    // Destroying the menu also ends its items, whose handlers point at this object too; the handle
    // drops its own reference afterwards.
    if (menu_) gtk_widget_destroy(menu_.get());
}

}  // namespace tolvarium::gtk
