#pragma once
// What a sign-in that stopped short of the vault for its second factor keeps until the factor is
// verified: its first-step session, the key generation it saw and the function that installs what
// it derived. The key it installs lives in that function; destroying it wipes the key.

#include <expected>
#include <functional>
#include <string>

#include "vault/cloud_session.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

// Installs what the waiting sign-in derived, given the session that passed the factor (its
// access token is of assurance level 2; its refresh token the one the verification issued).
using SecondFactorCompletion = std::function<std::expected<void, std::string>(SharedVault&, const CloudSession& verified)>;

struct WaitingSignIn {
    CloudSession session;  // first-step session: its token serves the challenge and the verification
    KeyTicket ticket;      // the vault's key generation when the sign-in stopped here
    SecondFactorCompletion complete;
};

}  // namespace tolvarium
