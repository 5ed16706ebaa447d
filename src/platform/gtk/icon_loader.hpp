#pragma once
// Loads an Icon (an embedded asset path or a file path) as a pixbuf.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/icon.hpp"

namespace tolvarium::gtk {

// A new reference, or null when the image cannot be had.
GdkPixbuf* load_icon(const Icon& icon);

}  // namespace tolvarium::gtk
