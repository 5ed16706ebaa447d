/*
 * Maps the text of an environment variable to a WebKit policy, with unset, empty and unknown text
 * all ending at no acceleration, and keeps the first answer for the rest of the process.
 */
#include "platform/gtk/acceleration_policy.hpp"

#include <cstdlib>

#include "support/logging.hpp"

namespace tolvarium::gtk {

std::optional<WebKitHardwareAccelerationPolicy> parse_acceleration_policy(std::string_view text) {
    if (text == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if (text == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    if (text == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    return std::nullopt;
}

WebKitHardwareAccelerationPolicy acceleration_policy_from_environment() {
    const char* value = std::getenv(kAccelerationVariable);
    if (value == nullptr || *value == '\0') return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
    if (auto policy = parse_acceleration_policy(value)) return *policy;
    module_logger("platform")->warn("{}={} is not never, always or on-demand: drawing without acceleration",
                                    kAccelerationVariable, value);
    return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

WebKitHardwareAccelerationPolicy configured_acceleration_policy() {
    // Initialised by the first call, even when threads race here; changing the variable after that
    // has no effect on what this returns.
    static const WebKitHardwareAccelerationPolicy policy = acceleration_policy_from_environment();
    return policy;
}

}  // namespace tolvarium::gtk
