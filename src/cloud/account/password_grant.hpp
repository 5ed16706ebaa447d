#pragma once
// The account's password grant, written once: every sign-in with a password, every check that
// the backend takes a password, goes through here.
//
// No lock; one request, without a bearer.

#include <string>

#include "cloud/client/backend_client.hpp"

namespace tolvarium {

// POST /auth/v1/token?grant_type=password {"email", "password": secret}: the raw reply.
CloudResult<HttpResponse> send_password_grant(const BackendClient& client, const std::string& email,
                                              const std::string& secret);

// Whether the backend signs `email` in with `secret` (any refusal or no reply: false).
bool password_grant_accepts(const BackendClient& client, const std::string& email, const std::string& secret);

// The same for a master password: its account secret salted with `email`.
bool password_grant_succeeds(const BackendClient& client, const std::string& email, const std::string& master_password);

}  // namespace tolvarium
