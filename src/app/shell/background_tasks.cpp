#include "app/shell/background_tasks.hpp"

namespace tolvarium {

void start_browser_ext_server(Runtime& runtime, const BackgroundTaskHooks& hooks, std::shared_ptr<SharedVault> vault) {
    if (!hooks.browser_ext_server) return;
    runtime.spawn_dedicated([server = hooks.browser_ext_server, vault = std::move(vault)] { server(vault); });
}

void start_background_loops(Runtime& runtime, const BackgroundTaskHooks& hooks, App& app,
                            const BackgroundPeriods& periods) {
    App* target = &app;
    auto loop = [&](const std::function<void(App&)>& pass, std::chrono::milliseconds period) {
        if (!pass) return;
        runtime.every(period, [pass, target] { pass(*target); });
    };
    loop(hooks.sync_pass, periods.sync);
    loop(hooks.session_refresh_pass, periods.session_refresh);
    loop(hooks.auto_backup_check, periods.auto_backup);
}

}  // namespace tolvarium
