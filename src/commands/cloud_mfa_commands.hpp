#pragma once
// The second-factor commands (second_factor.hpp). Each runs as a task on the runtime and needs
// the cloud session.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/auth/mfa_factors.hpp"
#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// The backend's enrol reply, unchanged (the panel reads id, totp.uri and totp.secret).
CommandResult<nlohmann::json> cloud_mfa_enroll(const std::string& factor_type, const std::optional<std::string>& phone,
                                               SharedVault& state);
// The new challenge's id.
CommandResult<std::string> cloud_mfa_challenge(const std::string& factor_id, SharedVault& state);
// The sign-in step: access log mfa_verified, no telemetry.
CommandResult<void> cloud_mfa_verify(const std::string& factor_id, const std::string& challenge_id,
                                     const std::string& code, SharedVault& state);
// The end of an enrolment: access log mfa_enrolled, telemetry "mfa_enrolled".
CommandResult<void> cloud_mfa_verify_enroll(const std::string& factor_id, const std::string& challenge_id,
                                            const std::string& code, SharedVault& state);
CommandResult<void> cloud_mfa_unenroll(const std::string& factor_id, SharedVault& state);
CommandResult<std::vector<MfaFactor>> cloud_mfa_list_factors(SharedVault& state);

}  // namespace tolvarium::commands
