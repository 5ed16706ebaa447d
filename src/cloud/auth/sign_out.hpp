#pragma once
// Sign-out: ends the backend session (best effort), forgets the session and puts the state back
// on the device's default vault file "vault.db", whose missing cloud_user_id makes the next start
// show the sign-in screen. The account's own file keeps its entries and stored session.

namespace tolvarium {

class SharedVault;

// Drops a sign-in waiting for its second factor; POST /auth/v1/logout?scope=local (this
// device's session only) with the held access token (not refreshed first; outcome ignored; no
// request without a session); then, only when the vault still holds a session of the account it
// copied (or still none, when it copied none) and no sign-in replaced it meanwhile (one to the
// same account included), in one holding of the Vault lock: access log cloud_logout
// (in the account's file), telemetry feature_used "cloud_logout", session dropped, sync status
// Idle without time or error, switch_to_local_database (its failure ignored; the key is cleared
// either way). Never fails. The caller must not hold the lock.
void sign_out(SharedVault& state);

}  // namespace tolvarium
