#pragma once
// Password reset for a user who forgot the master password: the account gets a password derived
// from a new master password, its synchronised entries (encrypted under the old key, so lost
// anyway) are discarded on the backend, the key of the new master password becomes the account's
// current key, and the account's own vault file ("vault-{id}.db") is wiped, whichever file is open,
// so the next sign-in starts an empty vault under the new master password.
//
// Invariant: no vault file but the reset account's own is changed (telemetry may record its
// install id in the open one); when another account's file or the device's "vault.db" is open,
// its key, session, entries and settings stay as they were.
//
// Requests run without the Vault lock; the caller must not hold it.

#include <expected>
#include <optional>
#include <string>

namespace tolvarium {

class SharedVault;

// The answer of a reset whose mailed code was good for an account with a verified second factor,
// when no factor code came with it: the page asks for it and calls again with `factor_code`.
inline constexpr const char* kResetNeedsSecondFactor = "Introduce el código de tu aplicación de autenticación";

// POST /recover {email (normalised)}: the service's request for a reset's code, which an
// address without an account answers alike. Fails on a 5xx or a 429 ("envío de email de
// recuperación" through map_backend_error: a 429 is "Demasiados intentos. Espera unos minutos.")
// or no reply; every other status counts as sent.
std::expected<void, std::string> send_recovery_code(const std::string& email);

// In order, each failure ending the command with its text and changing nothing after it:
// the code check (type "recovery"); update_account_password with the check's token and its
// user's e-mail (an unchanged password counts as set, so that a reset stopped further on can be
// taken up again with the next code); DELETE /rest/v1/vault_entries?user_id=eq.{id} with that
// token (refusal: map_backend_error "borrado de las entradas sincronizadas"); the key check value
// of the new master password's key under the account's salt, published (refusal: "clave de la
// cuenta"; an account without a salt has none to replace). Until then the local file stays as it
// was. The account's recovery codes are then retired (best effort). Then, under the lock: the account's own file wiped (Vault::reset, failures ignored) and, when
// it is the open one, the four stored-session settings deleted and the key and session dropped;
// when it is not, it is wiped through a connection of its own and nothing open is touched; a
// missing file is not created. Telemetry feature_used "cloud_password_reset". No access-log row,
// no session.
//
// An account with a verified second factor: after the code check nothing changes until the
// factor's code is verified with the check's session, and every step runs with the session of
// level 2 that gives. Without `factor_code` the reset answers kResetNeedsSecondFactor and keeps
// the check's session (ten minutes, one per vault state) for the call that brings the code, since
// the mailed code cannot be checked twice; a wrong factor code keeps it too.
std::expected<void, std::string> reset_account_password(const std::string& email, const std::string& code,
                                                        const std::string& new_master_password, SharedVault& state,
                                                        const std::optional<std::string>& factor_code = std::nullopt);

}  // namespace tolvarium
