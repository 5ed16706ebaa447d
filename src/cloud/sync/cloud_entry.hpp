#pragma once
// CloudEntry: one row of the backend table vault_entries as the program reads it, and the
// conversions between it and a local entry.
//
// Secret fields travel encrypted under the vault key, each on its own; every conversion decrypts
// and encrypts again, so neither side ever stores the other side's ciphertext. entry_type and
// category travel in clear.
//
// Unlike a plain "empty when it does not decrypt" reading, a remote field that does not decrypt
// under the key makes the whole row unusable (decrypt_cloud_entry fails): such a row is never
// written over a local entry nor inserted as a blank one. Likewise a local field that does not
// decrypt is not uploaded as ciphertext of ciphertext: the upload body cannot be built.

#include <array>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/rfc3339.hpp"
#include "cloud/client/cloud_error.hpp"
#include "vault/entry.hpp"
#include "vault/entry_columns.hpp"
#include "vault/field_cipher.hpp"
#include "vault/secret_key.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {

struct CloudEntry {
    std::string id;
    std::string user_id;
    std::string title_enc;
    std::string username_enc;
    std::string password_enc;
    std::string url_enc;
    std::string notes_enc;
    std::string custom_fields_enc;  // absent key: empty
    std::string tags_enc;           // absent key: empty
    std::string totp_secret_enc;    // absent key: empty
    std::string entry_type;         // absent key: "password"
    std::string category;
    std::optional<std::string> client_updated_at;  // absent or null: none
    bool is_deleted = false;

    static constexpr const char* expecting = "struct CloudEntry";
    bool operator==(const CloudEntry&) const = default;
};

// The body must be one JSON array of objects. Unknown keys are skipped; a duplicate key, a
// missing required key, a non-string text field (null only allowed for client_updated_at) or a
// non-boolean is_deleted refuses the whole body with a reading error naming CloudEntry.
std::expected<std::vector<CloudEntry>, std::string> parse_cloud_entries(std::string_view body);

// The thirteen-member upload body (keys in ascending order). Fails with CloudError Crypto when a
// stored field does not decrypt under `key` (the column default "[]" of custom_fields, which was
// never encrypted, is sent as that text) or when a field cannot be encrypted.
CloudResult<nlohmann::json> cloud_payload_from_entry(const std::string& user_id, const Entry& entry,
                                                     const SecretKey& key);
// The same with the caller's cipher, whose key schedule a pass sets up once for all its rows.
CloudResult<nlohmann::json> cloud_payload_from_entry(const std::string& user_id, const Entry& entry,
                                                     FieldCipher& cipher);

// The eight secret fields of a remote row: the column's name, the row's member and the local
// column it becomes.
struct CloudSealedField {
    const char* column;
    std::string CloudEntry::*remote;
    std::string EntryColumns::*local;
};
extern const std::array<CloudSealedField, 8> kCloudSealedFields;

// The local columns of a remote row: its eight secret fields decrypted and encrypted again under
// `key`, its entry_type and category as they are. Fails with CloudError Crypto naming the first
// field that does not decrypt (the row was written under another key, or is damaged).
CloudResult<EntryColumns> local_columns_from_cloud(const CloudEntry& row, const SecretKey& key);
CloudResult<EntryColumns> local_columns_from_cloud(const CloudEntry& row, FieldCipher& cipher);
// Whether local_columns_from_cloud would succeed: every non-empty secret field decrypts under the
// cipher's key. Decrypts alone, without sealing anything again.
bool remote_fields_open(const CloudEntry& row, FieldCipher& cipher);

// The instant of a sync timestamp: RFC 3339 with a required offset ("Z", "UTC" or ±hh:mm),
// separator "T", "t" or a space. None, empty text and SQLite's offset-less form are invalid.
std::optional<SystemTime> parse_sync_timestamp(const std::optional<std::string>& text);

}  // namespace tolvarium
