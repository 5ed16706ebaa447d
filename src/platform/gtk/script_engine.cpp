#include "platform/gtk/script_engine.hpp"

#include <glib.h>

namespace tolvarium::gtk {

// The web process inherits this process's environment, so the variable reaches it unchanged.
void choose_script_engine_for_web_processes() { g_setenv(kScriptCompilerVariable, "false", FALSE); }

}  // namespace tolvarium::gtk
