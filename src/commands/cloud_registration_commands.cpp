#include "commands/cloud_registration_commands.hpp"
#include "cloud/account/account.hpp"

#include "cloud/auth/registration.hpp"

namespace tolvarium::commands {

CommandResult<void> cloud_send_signup_otp(const std::string& email, SharedVault& state) {
    return send_signup_code(backend_of(state), email);
}

CommandResult<void> cloud_complete_registration(const std::string& email, const std::string& otp,
                                                const std::string& password, const std::string& display_name,
                                                SharedVault& state) {
    return complete_registration(state, email, otp, password, display_name);
}

CommandResult<void> cloud_register(const std::string& email, const std::string& password,
                                   const std::string& display_name, SharedVault& state) {
    return register_directly(state, email, password, display_name);
}

}  // namespace tolvarium::commands
