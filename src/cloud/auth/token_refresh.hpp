#pragma once
// Token refresh: one request for a new access token from the refresh token, made single-flight
// across the process.
//
// Lock order: the process-wide refresh lock first, then the Vault lock, never the reverse. The
// refresh lock is held across the request; the Vault lock never is.

#include "cloud/client/backend_client.hpp"
#include "vault/cloud_session.hpp"

namespace tolvarium {

class SharedVault;

// POST /auth/v1/token?grant_type=refresh_token {"refresh_token"} without a bearer token.
// Transport failure: from_transport; refusal: map_backend_error("refresco de sesión"); an
// unreadable 2xx reply: Server with the reader's text. The new session takes tokens, id and
// e-mail from the reply and keeps `session`'s enc_salt. Takes no lock.
CloudResult<CloudSession> refresh_session(const BackendClient& client, const CloudSession& session);

// Renews the held session's access token. Does nothing (success) while the vault is locked or
// signed out, or when another caller renewed the token while this one waited for the refresh
// lock. A refusal of any kind but Network ends the session (expire_cloud_session) and fails
// with that error; Network leaves the session as it was. A reply that arrives when the vault no
// longer holds the session it was asked for (sign-out, lock, another account) is dropped: it
// neither installs nor stores anything, nor ends the session now held.
// The caller must hold neither lock.
CloudResult<void> refresh_now(SharedVault& state);

}  // namespace tolvarium
