#include "platform/gtk/quiet_trim.hpp"

#include <glib.h>
#include <malloc.h>

namespace tolvarium::gtk {
namespace {

// Long enough for the replies of one burst to count as one, short enough that memory read just
// after an unlock is already given back.
constexpr guint kQuietMs = 500;

guint g_pending_trim = 0;

gboolean trim_now(gpointer) {
    g_pending_trim = 0;
    malloc_trim(0);
    return G_SOURCE_REMOVE;
}

}  // namespace

void trim_once_quiet() {
    if (g_pending_trim != 0) g_source_remove(g_pending_trim);
    g_pending_trim = g_timeout_add(kQuietMs, trim_now, nullptr);
}

}  // namespace tolvarium::gtk
