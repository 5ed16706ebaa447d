#pragma once
// A password reset whose mailed code was good, waiting for the account's second factor: the
// mailed code is used up by its check, so its first-step session is kept for the call that brings
// the factor's code, for kResetFactorWait at most.

#include <chrono>
#include <string>

#include "cloud/client/token_response.hpp"

namespace tolvarium {

inline constexpr std::chrono::minutes kResetFactorWait{10};

struct WaitingReset {
    std::string email;  // normalised, as typed for the reset
    TokenResponse token;
    std::string factor_id;
    std::chrono::steady_clock::time_point since;
};

}  // namespace tolvarium
