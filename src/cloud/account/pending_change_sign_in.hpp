#pragma once
// What a sign-in keeps when the backend took its password while the account's key is another
// one: a master-password change on another device published its key and has not set the account
// password yet (it was cut off, or is still running). Its session is the only way left to finish
// that change from here, so it is kept, for kPendingChangeWait at most, for the sign-in with the
// new password that should follow.

#include <chrono>
#include <string>

#include "vault/cloud_session.hpp"

namespace tolvarium {

inline constexpr std::chrono::minutes kPendingChangeWait{10};

struct PendingChangeSignIn {
    std::string email;     // normalised, as the backend took it
    CloudSession session;  // the session the old password opened (its salt included)
    std::chrono::steady_clock::time_point since;
};

}  // namespace tolvarium
