#include "commands/discord_commands.hpp"
#include "cloud/account/account.hpp"
#include "commands/pwned_commands.hpp"
#include "commands/recovery_commands.hpp"
#include "commands/send_commands.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/bindings/vault_services.hpp"

namespace tolvarium {
namespace {

// The recovery derivations run on the runtime's blocking pool.
const BlockingRunner& blocking_pool() {
    static const UnlockServices services = runtime_unlock_services(shared_runtime());
    return services.run_blocking;
}

}  // namespace

// The recovery rows' bodies: the commands with the pool they derive on.
namespace commands {
namespace {

CommandResult<std::vector<std::string>> generate_on_pool(const std::string& master_password, SharedVault& state) {
    return recovery_generate(master_password, state, blocking_pool());
}

CommandResult<RecoveredVault> unlock_on_pool(const std::string& code, SharedVault& state) {
    return recovery_unlock(code, state, blocking_pool());
}

CommandResult<std::string> unlock_remote_on_pool(const std::string& email, const std::string& code,
                                                 SharedVault& state) {
    return recovery_unlock_remote(email, code, backend_of(state), blocking_pool());
}

}  // namespace
}  // namespace commands

void bind_online_commands(CommandBindings& bindings) {
    bindings.bind("recovery_generate", &commands::generate_on_pool);
    bindings.bind("recovery_unlock", &commands::unlock_on_pool);
    bindings.bind("recovery_unlock_remote", &commands::unlock_remote_on_pool);
    bindings.bind("recovery_clear", &commands::recovery_clear);
    bindings.bind("recovery_status", &commands::recovery_status);
    bindings.bind("recovery_confirm", &commands::recovery_confirm);
    bindings.bind("recovery_pending", &commands::recovery_pending);
    bindings.bind("cloud_send_create", &commands::cloud_send_create);
    bindings.bind("cloud_send_list", &commands::cloud_send_list);
    bindings.bind("cloud_send_delete", &commands::cloud_send_delete);
    bindings.bind("check_hibp", &commands::check_hibp);
    bindings.bind("vault_check_pwned", &commands::vault_check_pwned);
    bindings.bind("cloud_discord_start", &commands::cloud_discord_start);
    bindings.bind("cloud_discord_status", &commands::cloud_discord_status);
    bindings.bind("cloud_discord_unlink", &commands::cloud_discord_unlink);
}

}  // namespace tolvarium
