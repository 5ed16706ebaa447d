#include "cloud/auth/mfa_factors.hpp"

#include "cloud/client/reply_json.hpp"

namespace tolvarium {
namespace {

// The member's text; `fallback` when it is absent or not a text (an empty text stays empty).
std::string text_or(const nlohmann::json& item, const char* key, const char* fallback) {
    if (!item.is_object()) return fallback;
    auto found = item.find(key);
    return found != item.end() && found->is_string() ? found->get<std::string>() : std::string(fallback);
}

}  // namespace

nlohmann::ordered_json to_json(const MfaFactor& factor) {
    return {{"id", factor.id},
            {"friendly_name", factor.friendly_name},
            {"factor_type", factor.factor_type},
            {"status", factor.status}};
}

CloudResult<std::vector<MfaFactor>> list_mfa_factors(const BackendApi& backend, const std::string& access_token) {
    // Whether the account has a verified factor decides whether a sign-in may open the vault, so
    // a list that cannot be read is an error, never "no factors".
    auto reply = require_success(backend.get_user(access_token), kFactorListLabel);
    if (!reply) return std::unexpected(reply.error());
    auto user = read_reply_json(reply->body).value_or(nlohmann::json());
    if (!user.is_object()) return std::unexpected(CloudError::server("Respuesta ilegible de la cuenta"));
    std::vector<MfaFactor> factors;
    auto listed = user.find("factors");
    if (listed == user.end() || listed->is_null()) return factors;  // the account service omits an empty list
    if (!listed->is_array()) return std::unexpected(CloudError::server("Lista de factores 2FA ilegible"));
    for (const auto& item : *listed) {
        factors.push_back({text_or(item, "id", ""), text_or(item, "friendly_name", "Autenticador"),
                           text_or(item, "factor_type", "totp"), text_or(item, "status", "")});
    }
    return factors;
}

}  // namespace tolvarium
