#pragma once
// update_account_password: sets the account's backend password to the secret derived from a
// master password, so the account keeps signing in after the master password changed.

#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

// PUT /auth/v1/user {"password": derive_cloud_auth_secret(master_password, email)} with the
// access token as bearer. Any 2xx succeeds (the body is not read), and so does the refusal 422
// "same_password" (the account already has that password); any other refusal gives
// map_backend_error("actualización de contraseña"); no reply gives from_transport. No lock.
CloudResult<void> update_account_password(const BackendApi& backend, const std::string& access_token,
                                          const std::string& email, const std::string& master_password);

}  // namespace tolvarium
