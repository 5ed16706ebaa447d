#pragma once
// Entry: one stored entry as read from the `entries` table and as sent to the front end.
//
// The secret fields (title, username, password_enc, url, notes, custom_fields, tags, totp_secret)
// hold whatever the row holds: ciphertext after a read, plain text only after decrypt_entries
// (which never touches password_enc or totp_secret). totp_secret is never written to JSON; the
// front end learns only has_totp.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_writer.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

// The category entries fall back to (a deleted category's entries move there).
inline constexpr std::string_view kDefaultCategory = "General";
// The kind of a login entry: the default kind, and the only one with a password to audit.
inline constexpr std::string_view kLoginEntryType = "password";
// custom_fields holding no field; also what a row reads as when its custom_fields cannot be read
// (and its entry_type reads kLoginEntryType).
inline constexpr std::string_view kNoCustomFields = "[]";

struct Entry {
    std::int64_t id = 0;
    std::string title;
    std::string username;
    std::string password_enc;  // always as stored (encrypted); never decrypted in a list
    std::string url;
    std::string notes;
    std::string category;  // clear text
    std::string created_at;
    std::string updated_at;
    std::optional<std::string> cloud_id;  // absent until first synchronised
    std::string client_updated_at;
    bool is_deleted = false;
    std::optional<std::string> synced_at;  // absent when changed since the last sync
    bool is_favorite = false;
    std::string entry_type = std::string(kLoginEntryType);  // clear text
    bool has_totp = false;
    std::string custom_fields = std::string(kNoCustomFields);
    std::string tags;
    std::optional<std::string> last_used_at;
    // The row does not open under the vault's key (unreadable_entry.hpp): its texts are empty
    // instead of ciphertext. Set only by the reads that decrypt.
    bool unreadable = false;

    std::string totp_secret;  // stored (encrypted) secret; empty when none; never serialised

    bool operator==(const Entry&) const = default;
};

// The entry as one JSON object: the twenty keys in declaration order; absent optionals as
// null; no totp_secret. Bytes that are not UTF-8 (a field kept as stored that never was text) are
// replaced by U+FFFD rather than failing the whole reply. A reply of entries is written this way.
void write_json(JsonWriter& out, const Entry& entry);

// The list as one compact JSON array ("[]" when empty), each entry as write_json writes it.
std::string serialize_entries(const std::vector<Entry>& entries);

// The same list, same order, with title, username, url, notes, custom_fields and tags decrypted
// under `key`. An entry that does not open under it is marked unreadable (mark_unreadable); in
// one that opens, a field that does not decrypt (damaged) keeps its stored text. Never fails,
// never drops an entry.
std::vector<Entry> decrypt_entries(std::vector<Entry> entries, const SecretKey& key);

}  // namespace tolvarium
