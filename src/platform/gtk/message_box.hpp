#pragma once
// The GTK window of a native message box. Its buttons carry the words of the dialog (the page's
// language, else the Spanish of the native messages), never GTK's own stock words, which follow
// the system's language and would mix two languages in one box. Accepting answers
// GTK_RESPONSE_ACCEPT, refusing GTK_RESPONSE_REJECT; Escape or closing the window answers neither.

#include <gtk/gtk.h>
#include <memory>

#include "platform/dialogs.hpp"

namespace tolvarium::gtk {

struct WidgetDestroyer {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
};
// A top-level widget that GTK owns until it is destroyed; destroyed when the handle goes.
using TopLevelWidget = std::unique_ptr<GtkWidget, WidgetDestroyer>;

// Builds the box, not yet shown. Needs an initialised GTK on the user-interface thread.
TopLevelWidget build_message_box(const MessageDialog& dialog);

}  // namespace tolvarium::gtk
