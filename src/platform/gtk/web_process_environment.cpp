/*
 * Sets environment variables meant for web processes and remembers their names, so that a launch
 * context built later can remove exactly those. The list is created on first use and guarded by
 * its own mutex.
 */
#include "platform/gtk/web_process_environment.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace tolvarium::gtk {
namespace {

struct SetVariables {
    std::mutex mutex;
    std::vector<std::string> names;
};

SetVariables& set_variables() {
    static SetVariables variables;
    return variables;
}

}  // namespace

void set_for_web_processes(const char* name, const char* value) {
    // A variable that already has a value returns before its name is listed, so
    // user_program_launch_context() leaves it in place for the user's programs too.
    if (g_getenv(name) != nullptr) return;
    g_setenv(name, value, TRUE);
    SetVariables& variables = set_variables();
    std::lock_guard lock(variables.mutex);
    variables.names.emplace_back(name);
}

GObjectPtr<GAppLaunchContext> user_program_launch_context() {
    GObjectPtr<GAppLaunchContext> context(g_app_launch_context_new());
    SetVariables& variables = set_variables();
    std::lock_guard lock(variables.mutex);
    for (const std::string& name : variables.names) g_app_launch_context_unsetenv(context.get(), name.c_str());
    return context;
}

}  // namespace tolvarium::gtk
