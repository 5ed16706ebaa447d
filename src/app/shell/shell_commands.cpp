#include "app/shell/shell_commands.hpp"

#include "app/shell/quick_access.hpp"
#include "platform/config/app_config.hpp"
#include "platform/process_identity.hpp"

namespace tolvarium::commands {

std::expected<void, std::string> set_quickaccess_shortcut(std::string shortcut, App& app) {
    return register_quick_access_shortcut(app, shortcut);
}

std::expected<void, std::string> set_content_protection(bool enabled, SharedVault& state, Window& window) {
    auto set = window.set_content_protection(enabled);
    if (!set && enabled) state.lock()->log_access("content_protection_refused", set.error());
    return set;
}

namespace {

PendingClipboardClear& pending_clear(App& app) {
    (void)app.states().manage(std::make_shared<PendingClipboardClear>());  // refused once registered
    return *app.states().try_get<PendingClipboardClear>();
}

}  // namespace

void clear_clipboard(std::optional<bool> scheduled, App& app) {
    if (scheduled.value_or(false)) {
        pending_clear(app).due = true;
        return;
    }
    pending_clear(app).due = false;
    (void)app.clipboard().write_text("");
}

void clear_pending_clipboard(App& app) {
    if (pending_clear(app).due.exchange(false)) (void)app.clipboard().write_text("");
}

bool is_msix_package() { return is_packaged_install(); }

std::string get_favicon_service_url() { return config::favicon_service_url(); }

}  // namespace tolvarium::commands
