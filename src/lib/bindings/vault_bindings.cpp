#include "commands/password_change_cloud.hpp"
#include "commands/vault_change_password.hpp"
#include "commands/vault_commands.hpp"
#include "commands/vault_unlock.hpp"
#include "lib/bindings/area_bindings.hpp"
#include "lib/runtime/runtime.hpp"

namespace tolvarium {
namespace {

// The cloud steps of a master-password change until the cloud modules bind their own: no
// session can be held without them, so each answers that there is none.
class NoCloudForPasswordChange : public PasswordChangeCloud {
public:
    std::expected<std::string, std::string> with_session(SharedVault&) override {
        return std::unexpected(std::string("No hay sesión cloud activa"));
    }
    CloudResult<void> update_account_password(const std::string&, const std::string&, const std::string&) override {
        return std::unexpected(CloudError::message("No hay sesión cloud activa"));
    }
    CloudResult<void> clear_remote_recovery_codes(const std::string&, const std::string&) override {
        return std::unexpected(CloudError::message("No hay sesión cloud activa"));
    }
    void do_sync(SharedVault&, const std::string&, const std::string&) override {}
};

// The key derivation runs on the runtime's blocking pool; the task waits for it.
CommandResult<bool> unlock(const std::string& password, SharedVault& state) {
    UnlockServices services;
    services.run_blocking = [](const std::function<void()>& work) -> std::expected<void, std::string> {
        shared_runtime().run_blocking([&work] { work(); }).get();
        return {};
    };
    return commands::vault_unlock(password, state, services);
}

CommandResult<void> change_password(const std::string& old_password, const std::string& new_password,
                                    SharedVault& state) {
    static NoCloudForPasswordChange no_cloud;
    return commands::vault_change_password(old_password, new_password, state, no_cloud);
}

}  // namespace

void bind_vault_commands(CommandBindings& bindings) {
    bindings.bind("vault_unlock", &unlock);
    bindings.bind("vault_change_password", &change_password);
    bindings.bind("vault_lock", &commands::vault_lock);
    bindings.bind("vault_setup", &commands::vault_setup);
    bindings.bind("vault_reset", &commands::vault_reset);
    bindings.bind("vault_is_locked", &commands::vault_is_locked);
    bindings.bind("vault_is_initialized", &commands::vault_is_initialized);
    bindings.bind("vault_get_setting", &commands::vault_get_setting);
    bindings.bind("vault_set_setting", &commands::vault_set_setting);
    bindings.bind("get_access_log", &commands::get_access_log);
    bindings.bind("clear_access_log", &commands::clear_access_log);
}

}  // namespace tolvarium
