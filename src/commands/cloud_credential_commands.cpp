#include "commands/cloud_credential_commands.hpp"
#include "cloud/account/account.hpp"

#include "cloud/auth/email_change.hpp"
#include "cloud/auth/password_reset.hpp"

namespace tolvarium::commands {

CommandResult<void> cloud_forgot_password(const std::string& email, SharedVault& state) {
    return send_recovery_code(backend_of(state), email);
}

CommandResult<void> cloud_reset_password(const std::string& email, const std::string& otp,
                                         const std::string& new_password, const std::optional<std::string>& factor_code,
                                         SharedVault& state) {
    return reset_account_password(email, otp, new_password, state, factor_code);
}

CommandResult<void> cloud_change_email(const std::string& new_email, const std::string& current_password,
                                       SharedVault& state) {
    return request_email_change(state, new_email, current_password);
}

CommandResult<std::string> cloud_confirm_email_change(const std::string& code, const std::string& current_password,
                                                      SharedVault& state) {
    return confirm_email_change(state, code, current_password);
}

}  // namespace tolvarium::commands
