#include "platform/paths.hpp"

#include <cstdlib>

#include "platform/app_identity.hpp"

namespace tolvarium {

std::optional<std::filesystem::path> roaming_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> app_data_dir() {
    auto base = roaming_data_dir();
    if (!base) return std::nullopt;
    return *base / kAppIdentifier;
}

}  // namespace tolvarium
