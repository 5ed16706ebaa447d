#include "cloud/auth/mfa_factors.hpp"

#include "support/json_text.hpp"

namespace tolvarium {
nlohmann::ordered_json to_json(const MfaFactor& factor) {
    return {{"id", factor.id},
            {"friendly_name", factor.friendly_name},
            {"factor_type", factor.factor_type},
            {"status", factor.status}};
}

CloudResult<std::vector<MfaFactor>> list_mfa_factors(const BackendClient& client, const std::string& access_token) {
    auto reply = client.send(HttpMethod::Get, client.auth_url("/user"), access_token);
    if (!reply) return std::unexpected(reply.error());
    std::vector<MfaFactor> factors;
    if (!reply->is_success()) return factors;
    auto user = nlohmann::json::parse(reply->body, nullptr, false);
    if (!user.is_object()) return factors;
    auto listed = user.find("factors");
    if (listed == user.end() || !listed->is_array()) return factors;
    for (const auto& item : *listed) {
        if (!item.is_object()) continue;
        factors.push_back({text_member(item, "id"), text_member(item, "friendly_name"),
                           text_member(item, "factor_type"), text_member(item, "status")});
    }
    return factors;
}

}  // namespace tolvarium
