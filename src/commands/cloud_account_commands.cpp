#include "commands/cloud_account_commands.hpp"

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud/auth/sign_out.hpp"
#include "cloud/auth/stored_session_info.hpp"

namespace tolvarium::commands {

std::optional<std::string> vault_get_stored_session_info(SharedVault& state) {
    return filled_setting(state, kStoredEmail);
}

CommandResult<std::optional<std::string>> vault_restore_session(const std::string& password, SharedVault& state) {
    return restore_session(state, password);
}

CommandResult<std::optional<std::string>> cloud_login(const std::string& email, const std::string& password,
                                                      SharedVault& state) {
    return sign_in_by_password(state, email, password);
}

void cloud_logout(SharedVault& state) { sign_out(state); }

}  // namespace tolvarium::commands
