#pragma once
// Password reset for a user who forgot the master password: the account gets a password derived
// from a new master password, its synchronised entries (encrypted under the old key, so lost
// anyway) are discarded on the backend, and the open vault file is wiped when it is that
// account's, so the next sign-in starts an empty vault under the new master password.
//
// Requests run without the Vault lock; the caller must not hold it.

#include <expected>
#include <string>

namespace tolvarium {

class SharedVault;

// POST /otp {email (normalised), type "recovery"}. Fails only on a 5xx ("envío de email de
// recuperación") or no reply.
std::expected<void, std::string> send_recovery_code(const std::string& email);

// In order, each failure ending the command with its text and changing nothing after it:
// the code check (type "recovery"); update_account_password with the check's token and its
// user's e-mail; DELETE /rest/v1/vault_entries?user_id=eq.{id} with that token (refusal:
// map_backend_error "borrado de las entradas sincronizadas"; the local file then stays as it
// was, since the remote entries still exist). Then, under the lock and only when the open file's
// cloud_user_id is the reset account's: Vault::reset and the four stored-session settings
// deleted (failures ignored); telemetry feature_used "cloud_password_reset". No access-log row,
// no session.
std::expected<void, std::string> reset_account_password(const std::string& email, const std::string& code,
                                                        const std::string& new_master_password, SharedVault& state);

}  // namespace tolvarium
