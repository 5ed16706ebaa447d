#include "platform/gtk/software_drawing.hpp"

#include "platform/gtk/web_process_environment.hpp"

namespace tolvarium::gtk {

// Both are set through the web-process environment so that the user's own programs (a browser on
// the same engine) never inherit them.
void choose_drawing_setup(WebKitHardwareAccelerationPolicy policy) {
    if (policy != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER) return;
    set_for_web_processes(kGdkGlVariable, "disable");
    set_for_web_processes(kDmabufRendererVariable, "1");
}

}  // namespace tolvarium::gtk
