#include "cloud/team/add_team_entry.hpp"

#include "cloud/team/team_requests.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium {

CloudResult<SecretKey> team_secret_key(std::string_view key_text) {
    auto bytes = decode_team_key(key_text);
    if (!bytes) return std::unexpected(bytes.error());
    SecretKey key(*bytes);
    bytes->fill(0);
    return key;
}

CloudResult<std::string> seal_team_entry(const SecretKey& key, const EntryPlaintext& secret) {
    auto sealed = encrypt_field(write_entry_plaintext(secret), key);
    if (!sealed) return std::unexpected(CloudError::crypto(sealed.error()));
    return std::move(*sealed);
}

CloudResult<InsertedTeamEntry> insert_team_entry(const BackendApi& backend, const std::string& access_token,
                                                 const std::string& category_id, std::string_view key_text,
                                                 const TeamEntryInput& input) {
    // The key is checked before anything is fetched: a bad key sends nothing.
    auto key = team_secret_key(key_text);
    if (!key) return std::unexpected(key.error());
    auto own_id = fetch_current_user_id(backend, access_token);
    if (!own_id) return std::unexpected(own_id.error());
    auto data_enc = seal_team_entry(*key, input.secret);
    if (!data_enc) return std::unexpected(data_enc.error());

    nlohmann::json body = {
        {"created_by", *own_id}, {"data_enc", *data_enc}, {"team_category_id", category_id}, {"title", input.title}};
    auto reply = require_table_success(backend.insert_team_entry(access_token, body), "añadir entrada team");
    if (!reply) return std::unexpected(reply.error());
    auto row = last_returned_row(*reply, "Sin respuesta");
    if (!row) return std::unexpected(row.error());

    InsertedTeamEntry inserted;
    inserted.entry = TeamEntry::from_row(*row, input.secret);
    inserted.entry.team_category_id = category_id;
    inserted.entry.created_by = *own_id;
    inserted.entry.title = input.title;
    return inserted;
}

CloudResult<TeamEntry> add_team_entry(const BackendApi& backend, const std::string& access_token,
                                      const std::string& category_id, std::string_view key_text,
                                      const TeamEntryInput& input) {
    auto inserted = insert_team_entry(backend, access_token, category_id, key_text, input);
    if (!inserted) return std::unexpected(inserted.error());
    return std::move(inserted->entry);
}

}  // namespace tolvarium
