#include "commands/team_entry_commands.hpp"

#include "cloud/auth/with_session.hpp"
#include "cloud/team/add_team_entry.hpp"
#include "cloud/team/team_changes.hpp"
#include "cloud/team/team_requests.hpp"
#include "support/rfc3339.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::commands {

CommandResult<nlohmann::ordered_json> team_add_entry(const std::string& category_id, const std::string& enc_key,
                                                     const TeamEntryInput& entry, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto added = add_team_entry(client, token, category_id, enc_key, entry);
    if (!added) return std::unexpected(added.error().text());
    track_team_change(state, "team_add_entry");
    return added->to_json();
}

CommandResult<void> team_update_entry(const std::string& entry_id, const std::string& category_id,
                                      const std::string& enc_key, const TeamEntryInput& entry, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto key = team_secret_key(enc_key);
    if (!key) return std::unexpected(key.error().text());
    auto data_enc = seal_team_entry(*key, entry.secret);
    if (!data_enc) return std::unexpected(data_enc.error().text());
    nlohmann::json body = {{"data_enc", *data_enc}, {"title", entry.title}, {"updated_at", now_rfc3339()}};
    auto updated = update_team_entry(client, token, entry_id, category_id, body);
    if (!updated) return std::unexpected(updated.error().text());
    track_team_change(state, "team_update_entry");
    return {};
}

CommandResult<void> team_delete_entry(const std::string& entry_id, const std::string& category_id,
                                      const std::string& /*title*/, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto deleted = delete_team_entry(client, token, entry_id, category_id);
    if (!deleted) return std::unexpected(deleted.error().text());
    track_team_change(state, "team_delete_entry");
    return {};
}

CommandResult<nlohmann::ordered_json> team_list_entries(const std::string& category_id, const std::string& enc_key,
                                                        SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto key = team_secret_key(enc_key);
    if (!key) return std::unexpected(key.error().text());
    auto rows = fetch_category_rows(client, token, TeamCategoryTable::Entries, category_id, "listar entradas team");
    if (!rows) return std::unexpected(rows.error().text());
    sort_by_time(*rows, "created_at");

    auto out = nlohmann::ordered_json::array();
    for (const auto& row : *rows) {
        auto plain = decrypt_field(read_json_string(row, "data_enc"), *key);
        if (!plain) return std::unexpected(CloudError::crypto(plain.error()).text());
        auto secret = read_entry_plaintext(*plain);
        if (!secret) return std::unexpected(CloudError::server(secret.error()).text());
        out.push_back(TeamEntry::from_row(row, std::move(*secret)).to_json());
    }
    return out;
}

}  // namespace tolvarium::commands
