#include "commands/cloud_mfa_commands.hpp"

#include "cloud/auth/second_factor.hpp"

namespace tolvarium::commands {

CommandResult<nlohmann::json> cloud_mfa_enroll(const std::string& factor_type, const std::optional<std::string>& phone,
                                               SharedVault& state) {
    return enroll_mfa_factor(state, factor_type, phone);
}

CommandResult<std::string> cloud_mfa_challenge(const std::string& factor_id, SharedVault& state) {
    return create_mfa_challenge(state, factor_id);
}

CommandResult<void> cloud_mfa_verify(const std::string& factor_id, const std::string& challenge_id,
                                     const std::string& code, SharedVault& state) {
    return mfa_verify(state, factor_id, challenge_id, code, "mfa_verified", std::nullopt);
}

CommandResult<void> cloud_mfa_verify_enroll(const std::string& factor_id, const std::string& challenge_id,
                                            const std::string& code, SharedVault& state) {
    return mfa_verify(state, factor_id, challenge_id, code, "mfa_enrolled", "mfa_enrolled");
}

CommandResult<void> cloud_mfa_unenroll(const std::string& factor_id, SharedVault& state) {
    return unenroll_mfa_factor(state, factor_id);
}

CommandResult<std::vector<MfaFactor>> cloud_mfa_list_factors(SharedVault& state) { return list_account_factors(state); }

}  // namespace tolvarium::commands
