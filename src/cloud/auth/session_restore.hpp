#pragma once
// Session restore at unlock: how the interface opens an account's vault with the master password,
// from the session stored in the vault file, also without network.
//
// Order: back-off check and stored session (one locked step, the attempt counted there, so
// parallel attempts all count); key from the stored account salt (no lock); the password checked
// against the verifier, else with the backend's password grant (no reply counts as wrong); the
// stored refresh token renewed (no network: offline; any other failure: the stored session is
// deleted and "Tu sesión cloud ha caducado. Inicia sesión de nuevo."); the vault unlocked with
// key and session; then the second-factor hand-over or one sync pass (online only).

#include <expected>
#include <optional>
#include <string>

#include "vault/wall_clock.hpp"

namespace tolvarium {

class SharedVault;

// Answers the verified factor's id the interface must challenge next, or none.
// Errors: "Demasiados intentos fallidos. Espera {}s antes de intentarlo de nuevo.",
// "No hay sesión guardada", "No hay sesión guardada — vuelve a iniciar sesión",
// "Error de cifrado: {}", "Contraseña incorrecta" (access log restore_session_fail, one failure
// counted), "Tu sesión cloud ha caducado. Inicia sesión de nuevo.", or a VaultError text.
// The caller must not hold the Vault lock.
std::expected<std::optional<std::string>, std::string> restore_session(SharedVault& state, const std::string& password,
                                                                       const WallClock& clock = system_wall_time);

}  // namespace tolvarium
