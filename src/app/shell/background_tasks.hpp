#pragma once
// The work that set-up starts for the life of the process, as hooks that the areas owning it
// fill in (app/bindings/all_bindings.cpp). An empty hook starts nothing, so set-up never
// depends on an area that is not there yet.
//
// The loops are the shell's: each hook is one pass, run on a worker of the runtime every period,
// the first time one period after set-up, the next one period after the previous pass returned.
// A pass looks the Vault state up through the application and must never hold the Vault lock
// across a network call.

#include <chrono>
#include <functional>
#include <memory>

#include "app/runtime/runtime.hpp"
#include "platform/app.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

struct BackgroundTaskHooks {
    // Serves for the life of the process on a thread of its own; logs its own failures.
    std::function<void(std::shared_ptr<SharedVault>)> browser_ext_server;
    // One synchronisation pass when the vault is unlocked and a cloud session is held.
    std::function<void(App&)> sync_pass;
    // One session refresh when the vault holds a key and a cloud session.
    std::function<void(App&)> session_refresh_pass;
    // One automatic-backup check (writes only while the vault is unlocked).
    std::function<void(App&)> auto_backup_check;
    // The `app_start` report; empty: reported through track_event under the Vault lock.
    std::function<void(App&)> report_app_start;
};

inline constexpr std::chrono::seconds kSyncPeriod{60};
inline constexpr std::chrono::seconds kSessionRefreshPeriod{3000};
inline constexpr std::chrono::seconds kAutoBackupPeriod{300};

struct BackgroundPeriods {
    std::chrono::milliseconds sync = kSyncPeriod;
    std::chrono::milliseconds session_refresh = kSessionRefreshPeriod;
    std::chrono::milliseconds auto_backup = kAutoBackupPeriod;
};

// Starts the extension server with `vault` (when bound).
void start_browser_ext_server(Runtime& runtime, const BackgroundTaskHooks& hooks, std::shared_ptr<SharedVault> vault);
// Starts the sync, session-refresh and automatic-backup loops, in that order (each when bound).
void start_background_loops(Runtime& runtime, const BackgroundTaskHooks& hooks, App& app,
                            const BackgroundPeriods& periods = {});

}  // namespace tolvarium
