#include "commands/send_commands.hpp"
#include "cloud/account/account.hpp"

#include <array>
#include <chrono>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/send/send_record.hpp"
#include "cloud/send/send_requests.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/crypto/secure_random.hpp"
#include "support/service_urls.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::commands {
namespace {


void track_send_change(SharedVault& state, std::string_view name) {
    track_event(*state.lock(), "feature_used", {{"name", name}});
}

SecretKey fresh_send_key() {
    std::array<std::uint8_t, SecretKey::kSize> bytes{};
    fill_random(bytes);
    SecretKey key(bytes);
    bytes.fill(0);
    return key;
}

}  // namespace

CommandResult<nlohmann::ordered_json> cloud_send_create(const std::string& name, const std::string& password,
                                                        const std::string& note, std::int64_t expires_in_hours,
                                                        std::int64_t max_views, SharedVault& state) {
    auto token = with_session(state);
    if (!token) return std::unexpected(token.error());
    std::string creator_id = state.lock()->get_setting(kStoredUserId).value_or("");
    if (creator_id.empty()) return std::unexpected(std::string(kNoCloudSession));

    SecretKey key = fresh_send_key();
    auto data_enc = encrypt_field(send_payload_plaintext(password, note), key);
    if (!data_enc) return std::unexpected(CloudError::crypto(data_enc.error()).text());
    auto local_expiry = send_expiry(std::chrono::system_clock::now(), expires_in_hours);
    if (!local_expiry) return std::unexpected(local_expiry.error());

    nlohmann::json row = {{"creator_id", creator_id},
                          {"data_enc", *data_enc},
                          {"expires_at", *local_expiry},
                          {"max_views", send_view_limit(max_views)},
                          {"name", name}};
    auto stored = store_send(backend_of(state), *token, row);
    if (!stored) return std::unexpected(stored.error().text());
    std::string id = (*stored)["id"].get<std::string>();
    std::string expires_at = (*stored).contains("expires_at") && (*stored)["expires_at"].is_string()
                                 ? (*stored)["expires_at"].get<std::string>()
                                 : *local_expiry;

    nlohmann::ordered_json link = {
        {"url", send_share_link(share_page_url(), id, key)}, {"id", id}, {"expires_at", expires_at}};
    track_send_change(state, "send_create");
    return link;
}

CommandResult<nlohmann::ordered_json> cloud_send_list(SharedVault& state) {
    auto token = with_session(state);
    if (!token) return std::unexpected(token.error());
    auto rows = read_sends(backend_of(state), *token);
    if (!rows) return std::unexpected(rows.error().text());
    auto sends = nlohmann::ordered_json::array();
    for (const auto& row : *rows) sends.push_back(send_summary(row));
    return sends;
}

CommandResult<void> cloud_send_delete(const std::string& send_id, SharedVault& state) {
    auto token = with_session(state);
    if (!token) return std::unexpected(token.error());
    auto removed = remove_send(backend_of(state), *token, send_id);
    if (!removed) return std::unexpected(removed.error().text());
    track_send_change(state, "send_delete");
    return {};
}

}  // namespace tolvarium::commands
