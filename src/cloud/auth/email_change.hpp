#pragma once
// Moving the signed-in account to another e-mail address, after proving the current master
// password against the open vault. Nothing changes locally: the backend completes the move once
// the user confirms it by e-mail. The account password is replaced at once by the secret salted
// with the new address, so signing in with that address and the same master password works
// after the move.

#include <expected>
#include <string>

namespace tolvarium {

class SharedVault;

// with_session; the new address trimmed and lower-cased ("Email inválido" without an "@",
// "El nuevo email es igual al actual" when it is the session's); the key derived from the
// current password and the session's salt without the lock; then, under the lock, the file must
// hold a salt and a verifier that the key opens ("Contraseña actual incorrecta" otherwise: a
// file without a verifier proves no password). PUT /user {email, password: the secret of the
// current password salted with the new address} ("cambiar email"). Access log
// email_change_requested with the new address and telemetry feature_used
// "email_change_requested". The key is wiped on every path. The caller must not hold the lock.
std::expected<void, std::string> change_account_email(SharedVault& state, const std::string& new_email,
                                                      const std::string& current_password);

}  // namespace tolvarium
