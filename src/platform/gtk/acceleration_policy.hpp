#pragma once
// How the web views draw. The program's pages are forms and lists, which the processor draws
// quickly; compositing them on a GPU buys little and costs the web process tens of megabytes, so
// the default is "never". TOLVARIUM_WEBVIEW_ACCELERATION ("never", "always", "on-demand") chooses
// another, for example on a machine whose drawing is faster through the GPU.

#include <optional>
#include <string_view>
#include <webkit2/webkit2.h>

namespace tolvarium::gtk {

inline constexpr const char* kAccelerationVariable = "TOLVARIUM_WEBVIEW_ACCELERATION";

// The policy a value names; nullopt for any other text.
std::optional<WebKitHardwareAccelerationPolicy> parse_acceleration_policy(std::string_view text);

// The policy the variable names now, else "never"; an unknown value is logged and ignored.
WebKitHardwareAccelerationPolicy acceleration_policy_from_environment();

// The policy of this process: acceleration_policy_from_environment() as first read, so that the
// drawing set-up at start and every window agree and an unknown value is logged once.
WebKitHardwareAccelerationPolicy configured_acceleration_policy();

}  // namespace tolvarium::gtk
