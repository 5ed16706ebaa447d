#include "platform/gtk/script_engine.hpp"

#include "platform/gtk/web_process_environment.hpp"

namespace tolvarium::gtk {

// The web process inherits this process's environment, so the variable reaches it unchanged.
void choose_script_engine_for_web_processes() { set_for_web_processes(kScriptCompilerVariable, "false"); }

}  // namespace tolvarium::gtk
