#pragma once
// The end of a cloud session whose refresh token the backend no longer accepts.

#include <functional>

#include "vault/cloud_session.hpp"

namespace tolvarium {

class Vault;
class SharedVault;

// Deletes cloud_refresh_token, cloud_enc_salt, cloud_email and cloud_user_id, in this order,
// each failure ignored. Caller holds the Vault lock.
void clear_cloud_session_settings(Vault& vault);

// True when the vault holds a session of the same account with the same refresh token: the
// session a refresh started from is still the one in use (no sign-out, lock or other account
// came in between). Caller holds the Vault lock.
bool holds_same_session(const Vault& vault, const CloudSession& session);

// Ends the session: the four stored-session settings deleted, the in-memory session dropped,
// sync status "Error" with "Sesión caducada — vuelve a iniciar sesión", access log
// cloud_session_expired; then the event cloud-session-expired (null payload) to every window
// when the application handle is recorded. The key stays: the vault remains unlocked.
// Takes the Vault lock itself; the caller must not hold it. Never fails.
void expire_cloud_session(SharedVault& state);

// expire_cloud_session, but only while the vault still holds `session` (holds_same_session);
// otherwise nothing happens and false is answered. A refusal that arrives after a sign-out or a
// switch to another account must not end the session that is there now.
bool expire_cloud_session_if_current(SharedVault& state, const CloudSession& session);

// Replaces the held session's access token with `access_token` (the token a second-factor
// verification answers), but only while the vault still holds a session of `seen`'s account: a
// verification that comes back after a sign-out, a lock or a switch to another account changes
// nothing, while a refresh that rotated the token meanwhile does not stop it. A given
// `issued_refresh` (the backend retired the session's token for it) becomes the held refresh
// token, and cloud_refresh_token too while the file stores the held or `seen`'s one. Answers whether it replaced the token. `also` runs in the same holding of
// the lock, only after a replacement. Takes the Vault lock itself.
bool replace_access_token_if_current(SharedVault& state, const CloudSession& seen, std::string access_token,
                                     const std::string& issued_refresh = {},
                                     const std::function<void(Vault&)>& also = {});

}  // namespace tolvarium
