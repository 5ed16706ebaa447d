#include "cloud/discord/discord_link.hpp"

#include "cloud/client/backend_settings.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/client/worker_url.hpp"
#include "cloud/team/team_requests.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

bool is_link_row(const json& row) {
    return row.is_object() && row.contains("discord_user_id") && row["discord_user_id"].is_string() &&
           row.contains("discord_username") && row["discord_username"].is_string();
}

std::string text_or(const json& value, const char* key, const char* fallback) {
    if (value.is_object() && value.contains(key) && value[key].is_string()) return value[key].get<std::string>();
    return fallback;
}

}  // namespace

CloudResult<std::string> request_discord_start(const std::string& access_token) {
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = worker_base_url() + "/discord-oauth-start";
    request.headers = {{"Authorization", "Bearer " + access_token}};
    auto reply = HttpClient(kBackendTimeout).send(request);
    if (!reply) return std::unexpected(CloudError::from_transport(reply.error()));
    if (!reply->is_success()) {
        auto refusal = read_reply_json(reply->body);
        return std::unexpected(CloudError::server(refusal ? text_or(*refusal, "error", "Error desconocido")
                                                          : std::string("Error desconocido")));
    }
    auto read = read_reply_json(reply->body);
    if (!read) return std::unexpected(CloudError::server(read.error()));
    const json& answer = *read;
    if (!answer.is_object() || !answer.contains("url") || !answer["url"].is_string()) {
        return std::unexpected(CloudError::server("Respuesta sin URL"));
    }
    return answer["url"].get<std::string>();
}

std::expected<nlohmann::ordered_json, std::string> discord_status_from_rows(const std::string& body) {
    nlohmann::ordered_json status = {{"linked", false}, {"discord_user_id", nullptr}, {"discord_username", nullptr}};
    auto read = read_reply_list(body);
    if (!read) return std::unexpected(read.error());
    const json& rows = *read;
    if (rows.empty()) return status;
    for (const auto& row : rows) {
        if (!is_link_row(row)) return status;
    }
    status["linked"] = true;
    status["discord_user_id"] = rows[0]["discord_user_id"];
    status["discord_username"] = rows[0]["discord_username"];
    return status;
}

CloudResult<nlohmann::ordered_json> read_discord_status(const BackendApi& backend, const std::string& access_token) {
    auto reply = require_success(backend.get_discord_link(access_token), "leer vinculación Discord");
    if (!reply) return std::unexpected(reply.error());
    auto status = discord_status_from_rows(reply->body);
    if (!status) return std::unexpected(CloudError::server(status.error()));
    return std::move(*status);
}

CloudResult<void> unlink_discord(const BackendApi& backend, const std::string& access_token,
                                 const std::string& user_id) {
    auto reply = require_success(backend.delete_discord_link(access_token, user_id), "desvincular Discord");
    if (!reply) return std::unexpected(reply.error());
    auto removed = require_changed_row(*reply, "No hay ninguna cuenta de Discord vinculada");
    if (!removed) return std::unexpected(removed.error());
    return {};
}

}  // namespace tolvarium
