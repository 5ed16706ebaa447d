#include "commands/session_factor_commands.hpp"

#include <algorithm>

#include "cloud/auth/second_factor.hpp"
#include "commands/sync_commands.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

CommandResult<nlohmann::ordered_json> cloud_mfa_raise_session(const std::string& code, SharedVault& state) {
    // Only an open vault raises its own session: a sign-in that waits for its factor (the vault
    // locked) completes through the sign-in's own step, never through this one.
    if (state.lock()->is_locked()) return std::unexpected(VaultError::locked().text());
    auto factors = list_account_factors(state);
    if (!factors) return std::unexpected(factors.error());
    const auto verified = std::find_if(factors->begin(), factors->end(),
                                       [](const MfaFactor& factor) { return factor.is_verified(); });
    if (verified == factors->end()) return std::unexpected(std::string(kNoVerifiedFactor));
    auto challenge = create_mfa_challenge(state, verified->id);
    if (!challenge) return std::unexpected(challenge.error());
    if (auto given = mfa_verify(state, verified->id, *challenge, code, "mfa_verified", std::nullopt); !given) {
        return std::unexpected(given.error());
    }
    return trigger_sync(state);
}

}  // namespace tolvarium::commands
