#include "cloud/profile/profile.hpp"

#include "cloud/auth/stored_session_info.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/json_text.hpp"
#include "vault/entry_search.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

// PATCH of the account's row, answered with the rows it changed: none means nothing was stored.
CloudResult<void> update_profile_row(const BackendApi& backend, const std::string& access_token,
                                     const std::string& user_id, const nlohmann::json& fields,
                                     std::string_view label) {
    auto reply = require_success(backend.update_profile(access_token, user_id, fields), label);
    if (!reply) return std::unexpected(reply.error());
    auto rows = read_reply_list(reply->body);
    if (!rows) {
        return std::unexpected(CloudError::server("respuesta del perfil ilegible: se esperaba una lista de filas"));
    }
    if (rows->empty()) return std::unexpected(CloudError::message(kNoProfileRow));
    return {};
}

}  // namespace

nlohmann::ordered_json to_json(const CloudProfile& profile) {
    return {{"display_name", profile.display_name}, {"avatar_url", profile.avatar_url}};
}

std::expected<CloudProfile, std::string> fetch_profile(SharedVault& state) {
    auto session = with_profile_session(state);
    if (!session) return std::unexpected(session.error());
    auto reply = session->backend.select_profile(session->access_token, session->user_id, "display_name,avatar_url");
    if (!reply) return std::unexpected(reply.error().text());
    if (!reply->is_success()) return CloudProfile{};
    // A list that cannot be read says nothing about the profile: an error, not an empty one.
    auto rows = read_reply_list(reply->body);
    if (!rows) return std::unexpected(CloudError::server(rows.error()).text());
    if (rows->empty()) return CloudProfile{};
    // The listing asks for exactly these two columns: a row holding neither is no profile row
    // (another service's answer), and reading it as "no name, no picture" would be a guess.
    const nlohmann::json& row = (*rows)[0];
    if (!row.is_object() || (!row.contains("display_name") && !row.contains("avatar_url"))) {
        return std::unexpected(CloudError::server(kProfileRowUnreadable).text());
    }
    return CloudProfile{text_member(row, "display_name"), text_member(row, "avatar_url")};
}

std::expected<void, std::string> set_display_name(SharedVault& state, const std::string& name) {
    const std::string trimmed = trim_white_space(name);
    auto session = with_profile_session(state);
    if (!session) return std::unexpected(session.error());
    if (auto saved = update_profile_row(session->backend, session->access_token, session->user_id,
                                        {{"display_name", trimmed}}, "guardar display_name");
        !saved) {
        return std::unexpected(saved.error().text());
    }
    auto vault = state.lock();
    if (auto stored = vault->set_setting("display_name", trimmed); !stored) return std::unexpected(stored.error().text());
    track_event(*vault, "feature_used", {{"name", "display_name_set"}});
    return {};
}

CloudResult<void> save_avatar_url(const BackendApi& backend, const std::string& access_token,
                                  const std::string& user_id, const std::string& address) {
    return update_profile_row(backend, access_token, user_id, {{"avatar_url", address}}, "guardar avatar_url");
}

std::optional<std::string> stored_avatar_url(SharedVault& state) { return filled_setting(state, "avatar_url"); }

}  // namespace tolvarium
