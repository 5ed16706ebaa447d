#pragma once
// Loads an Icon (an embedded asset path or a file path) as a pixbuf no larger than a window or
// tray icon is ever drawn: a 1024-pixel source decoded at full size would hold 4 MB per copy
// for the life of the window.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/icon.hpp"

namespace tolvarium::gtk {

// The largest side of a loaded icon; smaller images keep their size.
inline constexpr int kMaxIconSide = 256;

// The image, scaled down to fit kMaxIconSide with its proportions, or an empty handle when it
// cannot be had.
GObjectPtr<GdkPixbuf> load_icon(const Icon& icon);

}  // namespace tolvarium::gtk
