#include "cloud/sync/account_key_check.hpp"

#include <fmt/format.h>

#include "cloud/client/reply_json.hpp"
#include "cloud/client/second_factor_refusal.hpp"
#include "support/http/percent_encoding.hpp"

namespace tolvarium {
namespace {

std::string row_path(const std::string& user_id) {
    return "/vault_key_checks?select=key_check&user_id=eq." + percent_encode(user_id);
}

CloudResult<std::optional<std::string>> read_reply(const HttpResponse& reply) {
    if (!reply.is_success()) {
        return std::unexpected(
            CloudError::server(fmt::format("No se pudo leer la clave de la cuenta (HTTP {})", reply.status)));
    }
    const auto doc = read_reply_list(reply.body);
    if (!doc) return std::unexpected(CloudError::server("Respuesta ilegible al leer la clave de la cuenta"));
    if (doc->empty()) return std::optional<std::string>();
    const auto& row = (*doc)[0];
    if (!row.is_object() || !row.contains("key_check") || !row["key_check"].is_string()) {
        return std::unexpected(CloudError::server("Respuesta ilegible al leer la clave de la cuenta"));
    }
    return std::optional<std::string>(row["key_check"].get<std::string>());
}

nlohmann::json row_body(const std::string& user_id, const std::string& key_check) {
    return {{"key_check", key_check}, {"user_id", user_id}};
}

}  // namespace

CloudResult<std::optional<std::string>> fetch_account_key_check(const BackendClient& client,
                                                                const std::string& access_token,
                                                                const std::string& user_id) {
    auto reply = client.send(HttpMethod::Get, client.rest_url(row_path(user_id)), access_token);
    if (!reply) return std::unexpected(reply.error());
    return read_reply(*reply);
}

CloudResult<void> publish_account_key_check(const BackendClient& client, const std::string& access_token,
                                            const std::string& user_id, const std::string& key_check) {
    nlohmann::json body = row_body(user_id, key_check);
    auto sent = client.send(HttpMethod::Post, client.rest_url("/vault_key_checks?on_conflict=user_id"), access_token, body,
                            {{"Prefer", "resolution=merge-duplicates"}});
    if (sent && refused_for_second_factor(*sent)) return std::unexpected(CloudError::message(kDeviceNeedsSecondFactor));
    auto reply = require_success(std::move(sent), "clave de la cuenta");
    if (!reply) return std::unexpected(reply.error());
    return {};
}

CloudResult<std::string> adopt_account_key_check(const BackendClient& client, const std::string& access_token,
                                                 const std::string& user_id, const std::string& own) {
    auto stored = fetch_account_key_check(client, access_token, user_id);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return **stored;
    auto reply = client.send(HttpMethod::Post, client.rest_url("/vault_key_checks?on_conflict=user_id"), access_token,
                             row_body(user_id, own), {{"Prefer", "resolution=ignore-duplicates"}});
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) {
        // The factor was turned on elsewhere after this device signed in: its session is below
        // what the account now needs, and only passing the factor here mends that.
        if (refused_for_second_factor(*reply)) return std::unexpected(CloudError::message(kDeviceNeedsSecondFactor));
        return std::unexpected(
            CloudError::server(fmt::format("No se pudo guardar la clave de la cuenta (HTTP {})", reply->status)));
    }
    // Another device may have written first: what is stored now is what counts.
    stored = fetch_account_key_check(client, access_token, user_id);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::unexpected(CloudError::server("No se pudo guardar la clave de la cuenta"));
    return **stored;
}

}  // namespace tolvarium
