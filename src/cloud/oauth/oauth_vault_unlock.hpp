#pragma once
// cloud_oauth_unlock's work: the browser sign-in proved who the user is but brought no vault
// key, which comes from the vault (master) password. For an account with a salt the password is
// checked (the open file's verifier, else the backend's password grant); for an account without
// one the vault is created (a new salt and an account password derived from the vault password,
// so that e-mail sign-in works too). Then the account's vault file becomes the open, unlocked
// vault like after password sign-in.
//
// A wrong password feeds the same back-off as every other master-password unlock
// (vault/unlock_backoff.hpp): blocked attempts are refused before any derivation, and the
// attempt is counted when it is admitted.

#include <expected>
#include <optional>
#include <string>

#include "cloud/oauth/oauth_shared.hpp"
#include "vault/wall_clock.hpp"

namespace tolvarium {

class SharedVault;

// Answers the id of a verified second factor (no sync pass then), or none after one sync pass.
// Errors: "No hay sesión OAuth pendiente. Por favor, vuelve a iniciar sesión."; the back-off's
// "Demasiados intentos fallidos. Espera {}s ..." and "Contraseña del vault incorrecta." (the
// pending sign-in is put back for another try); the profile lookup's CloudError text (put back
// too); "Error de cifrado: {}"; for a new vault the account update's CloudError text or
// map_backend_error("configurar vault OAuth"); activate_account_vault's text. After any of the
// last four the pending sign-in is gone. The caller must not hold the Vault lock.
std::expected<std::optional<std::string>, std::string> unlock_oauth_vault(OAuthShared& shared, SharedVault& state,
                                                                          const std::string& vault_password,
                                                                          const std::string& display_name,
                                                                          const WallClock& clock = system_wall_time);

}  // namespace tolvarium
