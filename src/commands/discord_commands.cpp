#include "commands/discord_commands.hpp"

#include "cloud/auth/with_session.hpp"
#include "cloud/discord/discord_link.hpp"
#include "cloud/team/team_requests.hpp"

namespace tolvarium::commands {

CommandResult<std::string> cloud_discord_start(SharedVault& state) {
    auto token = with_session(state);
    if (!token) return std::unexpected(token.error());
    auto url = request_discord_start(*token);
    if (!url) return std::unexpected(url.error().text());
    return std::move(*url);
}

CommandResult<nlohmann::ordered_json> cloud_discord_status(SharedVault& state) {
    auto token = with_session(state);
    if (!token) return std::unexpected(token.error());
    auto client = BackendClient::create();
    auto reply = require_success(
        client.send(HttpMethod::Get,
                    client.rest_url("/discord_links?select=discord_user_id,discord_username&limit=1"), *token),
        "leer vinculación Discord");
    if (!reply) return std::unexpected(reply.error().text());
    auto status = discord_status_from_rows(reply->body);
    if (!status) return std::unexpected(CloudError::server(status.error()).text());
    return std::move(*status);
}

CommandResult<void> cloud_discord_unlink(SharedVault& state) {
    auto session = with_profile_session(state);
    if (!session) return std::unexpected(session.error());
    auto& client = session->client;
    auto path = "/discord_links?user_id=eq." + filter_value(session->user_id);
    auto reply = require_success(
        client.send(HttpMethod::Delete, client.rest_url(path), session->access_token, std::nullopt, {kReturnRows}),
        "desvincular Discord");
    if (!reply) return std::unexpected(reply.error().text());
    auto removed = require_changed_row(*reply, "No hay ninguna cuenta de Discord vinculada");
    if (!removed) return std::unexpected(removed.error().text());
    return {};
}

}  // namespace tolvarium::commands
