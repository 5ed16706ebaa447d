#pragma once
// What the process says about itself to the desktop.

#include <filesystem>
#include <string>
#include <string_view>

namespace tolvarium {

// Gives the process its application identity (used to group its windows and notifications).
// On Linux this is recorded for the backend (which passes it on as the program class and
// desktop-file name); there is no process-wide call, so it cannot fail.
void set_process_app_id(std::string_view app_id);
// The identity set above; empty before.
std::string process_app_id();

// True when the program runs from an installed package that its package manager updates: a
// Flatpak or Snap sandbox, or the system's package (is_package_managed_executable), the Linux
// counterpart of a packaged installation; such installs skip the program's own update check, and
// the updater never writes over their files.
bool is_packaged_install();

// The system package installs this file, relative to the installation prefix, beside the
// program in PREFIX/bin: a build tree or an unpacked update never has it.
inline constexpr const char* kPackageManagedMarker = "lib/tolvarium/package-managed";

// True when `executable` lies in PREFIX/bin with PREFIX/lib/tolvarium/package-managed present.
bool is_package_managed_executable(const std::filesystem::path& executable);

}  // namespace tolvarium
