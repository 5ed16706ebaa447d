#pragma once
// The cloud side of a master-password change on an account's vault: the session token
// (with_session), the account password update, and the recovery-code and sync hooks.

#include <memory>

#include "cloud/auth/password_change_cloud.hpp"

namespace tolvarium {

// Backed by with_session, update_account_password (a client per call, from the environment)
// and the installed sign-in hooks (sign_in_hooks.hpp).
std::shared_ptr<PasswordChangeCloud> make_account_password_change();

}  // namespace tolvarium
