#include "cloud/client/backend_error.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <array>
#include <string>

#include "cloud/client/reply_json.hpp"
#include "support/json_text.hpp"
#include "vault/entry_search.hpp"

namespace tolvarium {
namespace {

constexpr std::string_view kWeakPassword = "La contraseña es demasiado débil. Usa al menos 8 caracteres.";

struct KnownError {
    std::array<std::string_view, 4> phrases;  // any of them in the probe (empty ones unused)
    bool or_too_many_requests;                 // status 429 matches as well
    std::string_view message;
};

// In order: the first row that matches decides.
constexpr std::array<KnownError, 8> kKnownErrors{{
    {{"factor_exists", "factor_already_enrolled", "factor already"}, false,
     "Ya hay un autenticador 2FA pendiente de verificación en tu cuenta. Elimínalo primero desde el panel de 2FA e "
     "inténtalo de nuevo."},
    {{"already registered", "user_already_exists"}, false, "Este email ya está registrado. Prueba a iniciar sesión."},
    {{"email not confirmed", "email_not_confirmed"}, false,
     "Esta cuenta existe pero el email no está verificado. Ve a Supabase → Authentication → Users y confírmala "
     "manualmente, o borra el usuario y regístrate de nuevo."},
    {{"invalid totp", "mfa_verification_failed", "invalid_code"}, false,
     "Código 2FA incorrecto. Comprueba que el reloj de tu autenticador esté sincronizado y vuelve a intentarlo."},
    {{"invalid login", "invalid_grant", "invalid credentials", "invalid_credentials"}, false,
     "Email o contraseña incorrectos."},
    {{"weak_password", "password"}, false, kWeakPassword},
    {{"rate limit"}, true, "Demasiados intentos. Espera unos minutos."},
    {{"network", "connection"}, false, "Sin conexión. Comprueba tu internet e inténtalo de nuevo."},
}};

// The first of the message keys that is present decides, even when its value is not a text.
std::string message_of(const nlohmann::json& body) {
    for (const char* key : {"error_description", "msg", "message", "error"}) {
        if (body.contains(key)) return text_member(body, key);
    }
    return {};
}

}  // namespace

namespace {

CloudError map_refusal(const HttpResponse& refused, std::string_view action_label, bool request_had_password) {
    std::string message;
    std::string code;
    // An unreadable body (too deep included) is an empty one: the status alone then decides.
    if (auto body = read_reply_json(refused.body); body && body->is_object()) {
        message = message_of(*body);
        code = text_member(*body, "error_code");
    }
    const std::string probe = lower_case(message + " " + code);
    for (const KnownError& known : kKnownErrors) {
        bool matches = known.or_too_many_requests && refused.status == 429;
        for (std::string_view phrase : known.phrases) {
            if (!phrase.empty() && probe.find(phrase) != std::string::npos) matches = true;
        }
        if (known.message == kWeakPassword && !request_had_password) continue;
        if (matches) return CloudError::message(std::string(known.message));
    }
    if (!message.empty()) return CloudError::message(fmt::format("Error en {}: {}", action_label, message));
    if (!code.empty()) return CloudError::message(fmt::format("Error en {}: {}", action_label, code));
    return CloudError::message(
        fmt::format("Error del servidor ({}) en {}. Inténtalo de nuevo.", refused.status, action_label));
}

}  // namespace

CloudError map_backend_error(const HttpResponse& refused, std::string_view action_label) {
    return map_refusal(refused, action_label, /*request_had_password=*/true);
}

CloudError map_table_error(const HttpResponse& refused, std::string_view action_label) {
    return map_refusal(refused, action_label, /*request_had_password=*/false);
}

}  // namespace tolvarium
