#pragma once
// Checks that the backend takes a password, for the flows that only need a yes or no: the
// unlock through a stored session, the OAuth vault's confirmation and the master-password change
// taken up again. The grant itself is the face's (BackendApi::password_grant).
//
// No lock; one request, without a bearer.

#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

// Whether the backend signs `email` in with `secret` (any refusal or no reply: false).
bool password_grant_accepts(const BackendApi& backend, const std::string& email, const std::string& secret);

// The same for a master password: its account secret salted with `email`.
bool password_grant_succeeds(const BackendApi& backend, const std::string& email, const std::string& master_password);

}  // namespace tolvarium
