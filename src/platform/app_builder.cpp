/*
 * Maps each plugin kind to a fixed text name.
 */
#include "platform/app_builder.hpp"

namespace tolvarium {

const char* plugin_name(Plugin plugin) {
    switch (plugin) {
        case Plugin::SingleInstance: return "single-instance";
        case Plugin::Opener: return "opener";
        case Plugin::Dialogs: return "dialogs";
        case Plugin::Updater: return "updater";
        case Plugin::Process: return "process";
        case Plugin::GlobalShortcut: return "global-shortcut";
        case Plugin::Notifications: return "notifications";
    }
    // Reached only by a value outside the enumerators; having no default case lets the compiler
    // warn about one left out.
    return "unknown";
}

}  // namespace tolvarium
