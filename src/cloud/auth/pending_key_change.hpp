#pragma once
// A sign-in during another device's unfinished master-password change. The backend still takes
// the old password until that change sets the account password, but the account's key is already
// the new one: a device that opened with the old key would write what no other device reads.
// So such a sign-in opens nothing, keeps its session in the Account (pending_change_sign_in.hpp)
// and asks for the new password; the sign-in with the new password, which the backend refuses
// meanwhile, proves it against the account's key check (as strong as a file's verifier) and
// finishes the account's half of the change with the kept session (account_half.hpp), after
// which the backend takes the new password and the sign-in goes on as any other.
//
// No Vault lock is held by the caller; each function takes it only briefly.

#include <string>

#include "cloud/client/backend_api.hpp"
#include "vault/cloud_session.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

class SharedVault;

inline constexpr const char* kSignInWithNewPassword =
    "La contraseña maestra se cambió en otro dispositivo: inicia sesión con la nueva contraseña maestra";

// Keeps `session` (of the account at `email`) for the sign-in with the new password.
void keep_pending_change_session(SharedVault& state, const std::string& email, const CloudSession& session);

// For a sign-in to `email` whose password the backend refused: true when a session kept for that
// address opens the account's key from `master_password` and the account password now follows
// it. A password that does not open the key leaves the session kept for another try.
bool finish_pending_change(SharedVault& state, const std::string& email, const std::string& master_password);

}  // namespace tolvarium
