#pragma once
// What the process says about itself to the desktop.

#include <string>
#include <string_view>

namespace tolvarium {

// Gives the process its application identity (used to group its windows and notifications).
// On Linux this is recorded for the backend (which passes it on as the program class and
// desktop-file name); there is no process-wide call, so it cannot fail.
void set_process_app_id(std::string_view app_id);
// The identity set above; empty before.
std::string process_app_id();

// True when the program runs inside an installed package that updates it by itself (a Flatpak
// or Snap sandbox), the Linux counterpart of a packaged installation; such installs skip the
// program's own update check.
bool is_packaged_install();

}  // namespace tolvarium
