#pragma once
// Where per-user application data lives: the Linux counterpart of the roaming application-data
// folder is $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.

#include <filesystem>
#include <optional>

namespace tolvarium {

std::optional<std::filesystem::path> roaming_data_dir();

// roaming_data_dir() joined with the application identifier.
std::optional<std::filesystem::path> app_data_dir();

}  // namespace tolvarium
