#pragma once
// setup_app: the set-up hook, run once on the UI thread after window `main` exists and before
// any command is handled. In this order: prepare the application-data directory; open
// "vault.db", or the account's "vault-{id}.db" when "vault.db" records a plain `cloud_user_id`;
// register the `Vault` state (locked, signed out, sync Idle, with its telemetry sender) and
// `OAuthShared`; store the
// process-wide application handle; start the extension server; report `app_start`; register the
// default quick-access shortcut; start the sync, session-refresh and backup loops; build the
// tray; give window `main` its icon and its close-to-hide rule.
//
// Errors that end start-up: "unknown path" (no data folder), the file system's text (directory),
// "Ruta del vault contiene caracteres no válidos", "No se pudo abrir la base de datos: {}", and
// the tray's creation error. A default shortcut that cannot be registered is logged as
// "registrar atajo global: {}" and start-up goes on without a shortcut (the user can choose
// another one); the telemetry report, the extension server and the window icon never stop it.

#include <expected>
#include <string>

#include "app/runtime/runtime.hpp"
#include "app/shell/background_tasks.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "platform/app.hpp"

namespace tolvarium {

struct SetupDependencies {
    Runtime& runtime;
    const BackgroundTaskHooks& hooks;
    BackgroundPeriods periods{};
    // Where the vault state's telemetry events go (a test's recorder); none: to the worker's
    // telemetry endpoint, posted from the shared runtime.
    TelemetrySender telemetry{};
};

std::expected<void, std::string> setup_app(App& app, const SetupDependencies& dependencies);

}  // namespace tolvarium
