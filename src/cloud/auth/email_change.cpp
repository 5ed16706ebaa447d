#include "cloud/auth/email_change.hpp"

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/client/backend_client.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

// Caller holds the Vault lock. verify_key alone accepts any key when no verifier is stored.
bool proves_current_password(Vault& vault, const SecretKey& key) {
    const auto salt = vault.get_setting("salt");
    const auto verifier = vault.get_setting("verifier");
    if (!salt || salt->empty() || !verifier || verifier->empty()) return false;
    return vault.verify_key(key);
}

}  // namespace

std::expected<void, std::string> change_account_email(SharedVault& state, const std::string& new_email,
                                                      const std::string& current_password) {
    auto access_token = with_session(state);
    if (!access_token) return std::unexpected(access_token.error());
    std::string session_email;
    std::string enc_salt;
    {
        auto vault = state.lock();
        if (!vault->session()) return std::unexpected(std::string("No hay sesión cloud activa"));
        session_email = vault->session()->email;
        enc_salt = vault->session()->enc_salt;
    }
    const std::string address = normalize_email(new_email);
    if (address.find('@') == std::string::npos) return std::unexpected(std::string("Email inválido"));
    if (address == normalize_email(session_email)) return std::unexpected(std::string("El nuevo email es igual al actual"));

    auto key = derive_vault_key(current_password, enc_salt);
    if (!key) return std::unexpected(key.error().text());
    {
        auto vault = state.lock();
        if (!proves_current_password(*vault, *key)) return std::unexpected(std::string("Contraseña actual incorrecta"));
    }
    key->wipe();

    const BackendClient client = BackendClient::create();
    const nlohmann::json body = {{"email", address}, {"password", derive_cloud_auth_secret(current_password, address)}};
    auto reply = require_success(client.send(HttpMethod::Put, client.auth_url("/user"), *access_token, body), "cambiar email");
    if (!reply) return std::unexpected(reply.error().text());

    auto vault = state.lock();
    vault->log_access("email_change_requested", address);
    track_event(*vault, "feature_used", {{"name", "email_change_requested"}});
    return {};
}

}  // namespace tolvarium
