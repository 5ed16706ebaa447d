#pragma once
// Registration: a new account and, with it, its first vault and its account salt
// (account_salt.hpp), never given to an account that already has one.
//
// Every request and the key derivations run without the Vault lock; it is taken only inside
// activate_account_vault and for the closing telemetry. The caller must not hold it.

#include <expected>
#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

class SharedVault;

// POST /rest/v1/user_profiles {id, enc_salt, display_name} with
// `Prefer: return=minimal,resolution=merge-duplicates` (insert or update on the key) and the
// access token. A refusal is only logged (warning "create_user_profile {status}: {body}") and
// counts as success; fails only when the request got no reply.
CloudResult<void> create_user_profile(const BackendApi& backend, const std::string& access_token,
                                      const std::string& user_id, const std::string& enc_salt,
                                      const std::string& display_name);

// POST /otp {email (normalised), create_user: true}: the backend mails a code (creating the
// user when new). Fails only on a 5xx ("envío del código de verificación") or no reply.
std::expected<void, std::string> send_signup_code(const BackendApi& backend, const std::string& email);

// Checks the mailed code (type "email"). When the account already has an account salt (in its
// metadata or its profile row) it is an existing account: "Este email ya está registrado. Prueba
// a iniciar sesión." and nothing changes, remote or local. Otherwise: PUT /user with the account
// password and metadata {enc_salt (new), display_name (as given), app "tolvarium"} ("completar
// registro"), the password grant with the new salt, the profile row (outcome ignored), the
// account's vault activated (no access-log row), one sync pass, telemetry feature_used
// "cloud_register_otp".
std::expected<void, std::string> complete_registration(SharedVault& state, const std::string& email,
                                                       const std::string& code, const std::string& master_password,
                                                       const std::string& display_name);

// The one-call sign-up (POST /signup, "registro"), which the interface does not use: a session
// in the reply is used as it is; a reply without one (address to be confirmed) is followed by the
// password grant. Then the profile row (when the account id is known), activation, one sync pass
// and telemetry feature_used "cloud_register". Unreadable reply: Server "Error decodificando
// respuesta de registro: {}".
std::expected<void, std::string> register_directly(SharedVault& state, const std::string& email,
                                                   const std::string& master_password, const std::string& display_name);

}  // namespace tolvarium
