#include "platform/gtk/web_process_heap.hpp"

#include "platform/gtk/web_process_environment.hpp"

namespace tolvarium::gtk {

// The web process inherits this process's environment, so the variable reaches it unchanged.
void choose_heap_trim_for_web_processes() { set_for_web_processes(kHeapTrimVariable, kWebProcessHeapTrim); }

}  // namespace tolvarium::gtk
