#pragma once
// cloud_oauth_await's work: wait for the current attempt's callback, exchange its code (PKCE
// grant) for a session, and keep that session pending in OAuthShared for the vault unlock.

#include <expected>
#include "cloud/client/backend_api.hpp"
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "cloud/oauth/oauth_shared.hpp"

namespace tolvarium {

// What the await answers the front end.
struct OAuthAwaitResult {
    bool has_vault = false;  // the account already has a salt (metadata or profile row)
    std::string email;       // as the exchange reply gives it
};

nlohmann::ordered_json to_json(const OAuthAwaitResult& result);

// In order: waits until `received` (at most shared.timings.await_timeout: "Tiempo de espera
// agotado. Por favor, inténtalo de nuevo."); a stored error is answered unchanged; no code: "No se
// recibió el código de autorización"; no attempt: "Estado OAuth inválido"; then POST
// /auth/v1/token?grant_type=pkce {auth_code, code_verifier}. Transport failure: its CloudError
// text; refusal: map_backend_error("login con proveedor externo"); unreadable reply: "Error del
// servidor: {decoder}"; no access token or user id: "Error del servidor: La respuesta OAuth de
// Supabase no contiene los datos necesarios.". Without a salt in the metadata the profile row is
// asked (no reply: its CloudError text). Success replaces `pending`; no failure changes
// OAuthShared. Takes no Vault lock.
std::expected<OAuthAwaitResult, std::string> await_oauth_sign_in(OAuthShared& shared, const BackendApi& backend);

// The same without the wait, for a caller that waited itself (a timer that holds no thread)
// and found `received` true: every step from the stored error on.
std::expected<OAuthAwaitResult, std::string> exchange_oauth_code(OAuthShared& shared, const BackendApi& backend);

inline constexpr std::string_view kOAuthAwaitTimedOut = "Tiempo de espera agotado. Por favor, inténtalo de nuevo.";

}  // namespace tolvarium
