#pragma once
// Token refresh: one request for a new access token from the refresh token, made single-flight
// per vault state (the refresh in flight is kept in its Account, cloud/account/account.hpp).
//
// Single flight without a queue: the first caller renews; a caller that finds a renewal in flight
// returns at once while its own token is still accepted (the renewal is there for its next call),
// and only a caller without a usable token joins the renewal's outcome, for at most one
// request's time. No Vault lock is held across the request.

#include "cloud/client/backend_api.hpp"
#include "vault/cloud_session.hpp"

namespace tolvarium {

class SharedVault;

// The refresh grant (BackendApi::refresh_grant) with the session's refresh token.
// Transport failure: from_transport; refusal: map_backend_error("refresco de sesión"); an
// unreadable 2xx reply: Server with the reader's text. The new session takes tokens, id and
// e-mail from the reply and keeps `session`'s enc_salt. Takes no lock.
CloudResult<CloudSession> refresh_session(const BackendApi& backend, const CloudSession& session);

// refresh_session, asked once more at once when the first reply was lost (no reply, or one that
// could not be read): the backend may have rotated the token already, and for a short while it
// answers the retired token with the one it issued in its place. Only a refusal by the backend
// (Message) means the token is dead; Network and Server mean "unknown, keep the session".
CloudResult<CloudSession> renew_session(const BackendApi& backend, const CloudSession& session);

// Writes `renewed` to cloud_refresh_token when the open file still stores `sent` (the token
// the renewal presented), whatever became of the session in memory meanwhile (a lock, a
// sign-out of this file excepted: its stored session is gone). Answers whether the file stores
// the renewed token now. Takes the Vault lock itself.
bool keep_renewed_refresh_token(SharedVault& state, const std::string& sent, const std::string& renewed);

// Renews the held session's access token. Does nothing (success) while the vault is locked or
// signed out, when another caller renewed the token meanwhile, or when a renewal is in flight and
// the held token is still accepted. A refusal by the backend ends the session (expire_cloud_session) and fails with that
// error; a lost reply (Network, Server, after renew_session's one retry) leaves the session as
// it was. A renewed refresh token is stored whenever the open file still stores the one sent
// (keep_renewed_refresh_token), even when the vault no longer holds that session (lock); the
// session itself is installed only while the vault still holds the one it was asked for.
// The caller must hold neither lock.
CloudResult<void> refresh_now(SharedVault& state);

}  // namespace tolvarium
