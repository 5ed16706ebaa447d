#include <gtest/gtest.h>

#include "cloud/client/backend_error.hpp"

namespace tolvarium {
namespace {

struct Case {
    long status;
    const char* body;
    const char* label;
    const char* text;
};

constexpr const char* kFactorPending =
    "Ya hay un autenticador 2FA pendiente de verificación en tu cuenta. Elimínalo primero desde el panel de 2FA e "
    "inténtalo de nuevo.";
constexpr const char* kRegistered = "Este email ya está registrado. Prueba a iniciar sesión.";
constexpr const char* kUnconfirmed =
    "Esta cuenta existe pero el email no está verificado. Ve a Supabase → Authentication → Users y confírmala "
    "manualmente, o borra el usuario y regístrate de nuevo.";
constexpr const char* kWrongCode =
    "Código 2FA incorrecto. Comprueba que el reloj de tu autenticador esté sincronizado y vuelve a intentarlo.";
constexpr const char* kWrongLogin = "Email o contraseña incorrectos.";
constexpr const char* kWeak = "La contraseña es demasiado débil. Usa al menos 8 caracteres.";
constexpr const char* kTooMany = "Demasiados intentos. Espera unos minutos.";
constexpr const char* kOffline = "Sin conexión. Comprueba tu internet e inténtalo de nuevo.";

// (status, body, label) -> the user's text.
const Case kCases[] = {
    // The known rows, each by code and by phrase.
    {422, R"({"error_code":"factor_exists","msg":"x"})", "activar 2FA", kFactorPending},
    {422, R"({"msg":"Factor already enrolled"})", "activar 2FA", kFactorPending},
    {422, R"({"error_code":"factor_already_enrolled"})", "activar 2FA", kFactorPending},
    {422, R"({"error_code":"user_already_exists","msg":"User already registered"})", "registro", kRegistered},
    {400, R"({"error_code":"email_not_confirmed","msg":"Email not confirmed"})", "inicio de sesión", kUnconfirmed},
    {400, R"({"error_code":"Email_Not_Confirmed"})", "inicio de sesión", kUnconfirmed},
    {422, R"({"error_code":"mfa_verification_failed","msg":"Invalid TOTP code entered"})", "verificar código 2FA",
     kWrongCode},
    {422, R"({"error_code":"invalid_code"})", "verificar código 2FA", kWrongCode},
    {400, R"({"error_code":"invalid_credentials","msg":"Invalid login credentials"})", "inicio de sesión", kWrongLogin},
    {400, R"({"error":"invalid_grant"})", "refresco de sesión", kWrongLogin},
    // "error_description" comes first and is a text, so "error" is not read at all.
    {400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token: Refresh Token Not Found"})",
     "refresco de sesión", "Error en refresco de sesión: Invalid Refresh Token: Refresh Token Not Found"},
    {422, R"({"error_code":"weak_password","msg":"Password should be at least 8 characters."})", "registro", kWeak},
    // The bare word "password" anywhere matches the weak-password row.
    {422, R"({"error_code":"same_password","message":"New password should be different from the old password."})",
     "actualización de contraseña", kWeak},
    {400, R"({"msg":"Email rate limit exceeded"})", "registro", kTooMany},
    {429, "", "inicio de sesión", kTooMany},
    {502, R"({"message":"upstream connection reset"})", "registro", kOffline},
    {500, R"({"msg":"Network is unreachable"})", "registro", kOffline},
    // Order decides when two rows match.
    {400, R"({"error_code":"factor_exists","msg":"invalid credentials"})", "x", kFactorPending},
    // The first present message key decides, even when it is not a text.
    {403, R"({"error_description":null,"msg":"Token has expired","error_code":"otp_expired"})", "verificación",
     "Error en verificación: otp_expired"},
    {403, R"({"error_code":"otp_expired","msg":"Token has expired or is invalid"})", "verificación del código",
     "Error en verificación del código: Token has expired or is invalid"},
    {400, R"({"msg":"first","message":"second","error":"third"})", "registro", "Error en registro: first"},
    {400, R"({"error":"bad_thing"})", "registro", "Error en registro: bad_thing"},
    {400, R"({"error":{"code":1},"error_code":"odd"})", "registro", "Error en registro: odd"},
    // The table API's body: its "code" is not read, only "message".
    {403, R"({"code":"42501","message":"new row violates row-level security policy","details":null,"hint":null})",
     "guardar display_name", "Error en guardar display_name: new row violates row-level security policy"},
    {401, R"({"code":"42501"})", "guardar avatar_url",
     "Error del servidor (401) en guardar avatar_url. Inténtalo de nuevo."},
    // Bodies that say nothing: the status and label alone.
    {503, "<html><body>Service Unavailable</body></html>", "refresco de sesión",
     "Error del servidor (503) en refresco de sesión. Inténtalo de nuevo."},
    {500, "", "inicio de sesión", "Error del servidor (500) en inicio de sesión. Inténtalo de nuevo."},
    {500, R"(["msg"])", "inicio de sesión", "Error del servidor (500) en inicio de sesión. Inténtalo de nuevo."},
    {404, R"({"error_code":7})", "borrar send", "Error del servidor (404) en borrar send. Inténtalo de nuevo."},
};

TEST(MapBackendError, GivesTheTextOfEachRefusal) {
    for (const Case& c : kCases) {
        CloudError error = map_backend_error(HttpResponse{c.status, c.body}, c.label);
        EXPECT_EQ(error.kind(), CloudError::Kind::Message) << c.body;
        EXPECT_EQ(error.text(), c.text) << c.status << " " << c.body;
    }
}

// A table API request carries no account password: a refusal naming one is its own message,
// while the same words from the account API stay the weak-password text. Every other row holds.
TEST(MapTableError, NeverReadsAPasswordInTheReplyAsAWeakOne) {
    const HttpResponse names_a_password{403, R"({"code":"42501","message":"permission denied for table password_sends"})"};
    EXPECT_EQ(map_table_error(names_a_password, "crear send").text(),
              "Error en crear send: permission denied for table password_sends");
    EXPECT_EQ(map_backend_error(names_a_password, "registro").text(),
              "La contraseña es demasiado débil. Usa al menos 8 caracteres.");
    EXPECT_EQ(map_table_error(HttpResponse{429, "{}"}, "crear send").text(), "Demasiados intentos. Espera unos minutos.");
}

}  // namespace
}  // namespace tolvarium
