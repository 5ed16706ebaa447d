#pragma once
// Password sign-in: the backend checks the account password derived from the master password
// (never the master password itself); the vault key is derived from the master password and the
// account salt.

#include <expected>
#include <optional>
#include <string>

#include "cloud/auth/account_activation.hpp"
#include "cloud/client/backend_api.hpp"

namespace tolvarium {

inline constexpr const char* kSaltHiddenBehindSecondFactor =
    "No se pudo leer la clave de cifrado de la cuenta: verifica primero el segundo factor";

class SharedVault;

// The password grant with `email` as given (callers normalise it) and the account password
// derived from it; the key derived from `enc_salt`, the two derivations side by side. Refusal:
// map_backend_error("inicio de sesión"); unreadable reply: Server; salt not Base64: Crypto.
// No lock, nothing written.
CloudResult<SignedInAccount> sign_in_with_password(const BackendApi& backend, const std::string& email,
                                                   const std::string& master_password, const std::string& enc_salt);

// GET /rest/v1/user_profiles?id=eq.{id}&select=enc_salt&limit=1 (the id percent-encoded) with
// the access token. The first row's non-empty enc_salt, or "" when the listing is readable and
// names none. A refusal (map_backend_error "lectura del perfil"), an unreadable body (Server)
// or no reply is an error: only a readable listing may say that an account has no salt. An
// empty listing of an account with a verified factor (whose row a first-step session cannot
// see) is the message kSaltHiddenBehindSecondFactor, never "no salt".
CloudResult<std::string> fetch_profile_enc_salt(const BackendApi& backend, const std::string& user_id,
                                                const std::string& access_token);

// cloud_login's whole sign-in: normalises the e-mail, sends the grant, finds the account salt
// (the reply's user_metadata.enc_salt, else the profile row; none: "No se pudo obtener la clave
// de cifrado. Contacta con soporte."), derives the key, activates the account's vault (access log
// cloud_login with the e-mail, telemetry feature_used "cloud_login") and finishes the sign-in.
// The factor list and, when no factor is verified, the first sync's listing are asked for (with
// the new access token) while the key derives, so they are sent even when the derivation or the
// activation then fails. For an account this device has signed in to before, the key derives
// from the salt its file remembers while the grant travels, and is used only when the backend
// names that same salt; a refused grant is answered once that derivation has ended.
// Answers the verified factor's id or none; nothing local changes before activation.
// The caller must not hold the Vault lock.
std::expected<std::optional<std::string>, std::string> sign_in_by_password(SharedVault& state, const std::string& email,
                                                                           const std::string& master_password);

}  // namespace tolvarium
