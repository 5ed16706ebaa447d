#pragma once
// The cloud side of a master-password change on an account's vault: the session token
// (with_session), the account password update, and the recovery-code and sync hooks.

#include <memory>

#include "cloud/auth/password_change_cloud.hpp"

namespace tolvarium {

// Backed by with_session, update_account_password (the backend of `state`,
// cloud/account/account.hpp), the removal of the account's copy of the recovery codes and the
// Account's sign-in pass (cloud/account/sign_in_pass.hpp).
std::shared_ptr<PasswordChangeCloud> make_account_password_change(SharedVault& state);

}  // namespace tolvarium
