#include "commands/discord_commands.hpp"
#include "cloud/account/account.hpp"

#include "cloud/auth/with_session.hpp"
#include "cloud/discord/discord_link.hpp"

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
    auto status = read_discord_status(backend_of(state), *token);
    if (!status) return std::unexpected(status.error().text());
    return std::move(*status);
}

CommandResult<void> cloud_discord_unlink(SharedVault& state) {
    auto session = with_profile_session(state);
    if (!session) return std::unexpected(session.error());
    auto removed = unlink_discord(session->backend, session->access_token, session->user_id);
    if (!removed) return std::unexpected(removed.error().text());
    return {};
}

}  // namespace tolvarium::commands
