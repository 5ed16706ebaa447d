#pragma once
// Moving the signed-in account to another e-mail address in two steps, so that the account can
// sign in with a password at every moment of the move.
//
// The backend keeps a requested address aside (the user's `new_email`) and goes on signing the
// account in with the old address until the mailed code confirms the new one; the account
// password is salted with the address (derive_cloud_auth_secret). So the request sends the new
// address alone and leaves the password as it is: until confirmation the old address and the
// current master password sign in, and a master-password change meanwhile keeps them working.
// The confirmation checks the code, and once the backend holds the new address it sets the
// password derived for it and records the address in the open file and the session, so that
// the next master-password change on this device salts with it as well.
//
// Invariant: the account password is set for an address only after the backend has moved the
// account to it. Between the code check and that password the account signs in with neither
// address; the confirmation is repeatable and finishes a move it finds done (by an earlier
// confirmation whose last step failed, or by the mailed link) without a code.
// The vault key and the account salt (cloud_enc_salt) never change: the entries stay readable.

#include <expected>
#include <string>

namespace tolvarium {

class SharedVault;

// with_session; the new address trimmed and lower-cased ("Email inválido" without an "@",
// "El nuevo email es igual al actual" when it is the session's); the key derived from the
// current password and the session's salt without the lock; then, under the lock, the file must
// hold a salt and a verifier that the key opens ("Contraseña actual incorrecta" otherwise: a
// file without a verifier proves no password). PUT /user {email} ("cambiar email"): the
// backend mails a code to the new address. Access log email_change_requested with the new
// address and telemetry feature_used "email_change_requested". The key is wiped on every path.
// The caller must not hold the lock.
std::expected<void, std::string> request_email_change(SharedVault& state, const std::string& new_email,
                                                      const std::string& current_password);

// with_session; an empty code (after trimming) fails with "Escribe el código que recibiste en el
// nuevo email"; the current password proven as in the request; the key this device holds must be
// the account's current one (kEmailChangeNeedsCurrentKey otherwise: the master password was
// changed on another device, and the password typed here is no longer the account's; the code is
// left unused). Then GET /user:
// - a pending address: POST /verify {email: that address, token: the code, type
//   "email_change"} ("verificación del código"); when the service refuses it (4xx), the same
//   code with the current address, since the service mails a code to each and asks for both;
//   when that is refused too, the first refusal is the answer. Then GET /user again; when the
//   backend still holds the old address (the other address has to confirm as well) the command
//   fails with kEmailChangeStillPending (the code was the new address's) or
//   kEmailChangeNewStillPending (it was the current address's) and nothing else changes;
// - no pending address and the backend's address still the one this file holds: fails with
//   kNoEmailChangePending;
// - otherwise the move is done already and the code is not used.
// Then PUT /user {password: the secret of the current password salted with the backend's
// address} ("actualización de contraseña"; a password that is already that one counts as set),
// and under the lock, when the open file is the account's: setting cloud_email and the session's
// e-mail become the new address, access log email_changed with it, telemetry feature_used
// "email_change_confirmed". Answers the new address. The caller must not hold the lock.
std::expected<std::string, std::string> confirm_email_change(SharedVault& state, const std::string& code,
                                                             const std::string& current_password);

inline constexpr const char* kEmailChangeNeedsCurrentKey =
    "La contraseña maestra se cambió en otro dispositivo: desbloquea con la contraseña maestra actual antes de "
    "confirmar el email";
inline constexpr const char* kNoEmailChangePending = "No hay ningún cambio de email pendiente. Solicítalo de nuevo.";
inline constexpr const char* kEmailChangeNewStillPending =
    "El cambio aún no está confirmado: escribe también el código enviado al nuevo email y vuelve a pulsar "
    "Confirmar.";
inline constexpr const char* kEmailChangeStillPending =
    "El cambio aún no está confirmado: confirma también el mensaje enviado a tu email actual y vuelve a "
    "pulsar Confirmar.";

}  // namespace tolvarium
