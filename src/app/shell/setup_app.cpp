#include "app/shell/setup_app.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>
#include <sys/stat.h>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/oauth/oauth_shared.hpp"
#include "cloud/telemetry/telemetry_sender.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/quick_access.hpp"
#include "app/shell/tray_menu.hpp"
#include "platform/app_handle.hpp"
#include "platform/paths.hpp"
#include "support/logging.hpp"
#include "support/utf8.hpp"
#include "vault/database_file.hpp"
#include "vault/settings.hpp"

namespace tolvarium {
namespace {

namespace fs = std::filesystem;

// Creates `dir` and its missing parents, owner-only, since the directory holds the vault files.
std::expected<void, std::string> create_private_data_directories(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto parent = create_private_data_directories(dir.parent_path()); !parent) return parent;
    }
    if (::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
        if (fs::is_directory(dir, ec)) return {};
        return std::unexpected(fmt::format("{}: {}", dir.string(), std::strerror(ENOTDIR)));
    }
    return std::unexpected(fmt::format("{}: {}", dir.string(), std::strerror(errno)));
}

std::optional<std::string> utf8_path(const fs::path& path) {
    std::string text = path.string();
    if (utf8_fault(text)) return std::nullopt;
    return text;
}

// "vault.db", unless it names a plain account whose file path is valid text.
std::string choose_database(const fs::path& dir, const std::string& default_path) {
    std::optional<std::string> account;
    {
        auto conn = open_database(default_path);
        if (!conn) return default_path;
        account = read_setting(*conn, kStoredUserId);
    }  // "vault.db" is closed again here
    if (!account || !is_plain_account_id(*account)) return default_path;
    return utf8_path(dir / ("vault-" + *account + ".db")).value_or(default_path);
}

void report_app_start(App& app, const BackgroundTaskHooks& hooks) {
    if (hooks.report_app_start) {
        hooks.report_app_start(app);
        return;
    }
    auto shared = app.states().try_get<SharedVault>();
    if (!shared) return;
    track_event(*shared->lock(), "app_start", nlohmann::json::object());
}

}  // namespace

std::expected<void, std::string> setup_app(App& app, const SetupDependencies& dependencies) {
    auto log = module_logger("shell");

    // 1-2. The application-data directory.
    std::optional<fs::path> dir = app_data_dir();
    if (!dir) return std::unexpected(std::string("unknown path"));
    if (auto made = create_private_data_directories(*dir); !made) return std::unexpected(made.error());

    // 3-5. The database file.
    std::optional<std::string> default_path = utf8_path(*dir / "vault.db");
    if (!default_path) return std::unexpected(std::string("Ruta del vault contiene caracteres no válidos"));
    std::string chosen = choose_database(*dir, *default_path);
    auto conn = open_database(chosen);
    if (!conn) return std::unexpected(fmt::format("No se pudo abrir la base de datos: {}", conn.error().text()));

    // 6-8. Shared states and the process-wide handle.
    auto vault = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    set_telemetry_sender(*vault, dependencies.telemetry
                                     ? dependencies.telemetry
                                     : worker_telemetry_sender([](std::function<void()> task) {
                                           shared_runtime().spawn(std::move(task));
                                       }));
    app.states().manage(vault);
    app.states().manage(std::make_shared<OAuthShared>());
    if (!store_app_handle(app)) log->warn("the application handle was already stored");
    // A locked vault leaves nothing decrypted waiting for a page to fetch it.
    Vault::set_lock_listener([] {
        if (App* running = app_handle()) running->forget_page_replies();
    });

    // 9-10. Extension server, start report.
    start_browser_ext_server(dependencies.runtime, dependencies.hooks, vault);
    report_app_start(app, dependencies.hooks);

    // 11. The default shortcut; start-up goes on without one when it cannot be registered.
    if (auto registered = register_quick_access_shortcut(app, kDefaultQuickAccessShortcut); !registered) {
        log->warn("registrar atajo global: {}", registered.error());
    }

    // 12-13. Background loops, tray.
    start_background_loops(dependencies.runtime, dependencies.hooks, app, dependencies.periods);
    if (auto tray = build_tray(app, dependencies.runtime); !tray) return std::unexpected(tray.error());

    // 14. Window `main`.
    if (auto main = get_main_window(app)) {
        if (app.config().default_window_icon) (void)main->set_icon(*app.config().default_window_icon);
        on_main_window_event(main);
    }
    return {};
}

}  // namespace tolvarium
