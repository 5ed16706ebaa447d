#include "platform/gtk/web_process_heap.hpp"

#include <glib.h>

namespace tolvarium::gtk {

// The web process inherits this process's environment, so the variable reaches it unchanged.
void choose_heap_trim_for_web_processes() { g_setenv(kHeapTrimVariable, kWebProcessHeapTrim, FALSE); }

}  // namespace tolvarium::gtk
