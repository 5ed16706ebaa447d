#pragma once
// The framework operations of the updater and process plugins, as pages call them:
//
//   plugin:updater|check                {headers: [[name, value], ...]}
//       → null, or {rid, currentVersion, version, date?, body}
//   plugin:updater|download_and_install {rid, headers, onEvent: channel id}
//       → channel messages {"event": "Started", "data": {"contentLength": N|null}},
//         {"event": "Progress", "data": {"chunkLength": N}} per piece, {"event": "Finished"};
//         then null once installed, or the failure's text
//   plugin:process|restart              {} → null, then the program starts again
//
// Checks and downloads run one at a time on the updater's own thread, never on the thread that
// delivered the call. A packaged install (the system's package, Flatpak, Snap) never asks the
// feed and never installs: it is updated by its package manager, which owns its files.

#include <filesystem>

#include "platform/ipc.hpp"

namespace tolvarium {

class App;

inline constexpr const char* kUpdateByPackageManager =
    "Tolvarium se instaló con el gestor de paquetes del sistema: las actualizaciones llegan a través de él";

// Answers `request` when it names one of the operations above (true), else leaves it (false).
// The caller has already checked the window's grants.
bool run_updater_operation(App& app, IpcRequest& request);

// The executable a restart starts: the installed update's when one was installed in this run,
// otherwise the running program.
std::filesystem::path program_to_restart(App& app);

}  // namespace tolvarium
