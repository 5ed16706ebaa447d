#pragma once
// Loads an Icon (an embedded asset path or a file path) as a pixbuf.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/icon.hpp"

namespace tolvarium::gtk {

// The image, or an empty handle when it cannot be had.
GObjectPtr<GdkPixbuf> load_icon(const Icon& icon);

}  // namespace tolvarium::gtk
