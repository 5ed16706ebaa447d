#pragma once
// The fixed description of the application the backend builds: identity, the windows that exist
// from the start, the default window icon, the updater's feed and key.

#include <optional>
#include <string>
#include <vector>

#include "platform/icon.hpp"
#include "platform/updater/updater_options.hpp"
#include "platform/window.hpp"

namespace tolvarium {

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    // Created by the backend, in this order, before the set-up hook runs.
    std::vector<WindowOptions> windows;
    std::optional<Icon> default_window_icon;
    UpdaterOptions updater;
};

}  // namespace tolvarium
