#pragma once
// Row mappers of the `entries` table.

#include <cstdint>
#include <string>

#include "vault/entry.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {

// One entry's encrypted fields, as stored, for re-encryption.
struct EntrySecrets {
    std::int64_t id = 0;
    std::string title;
    std::string username;
    std::string password_enc;
    std::string url;
    std::string notes;
    std::string custom_fields;
    std::string tags;
    std::string totp_secret;

    bool operator==(const EntrySecrets&) const = default;
};

// An Entry from a row of any "SELECT * FROM entries ..." statement, columns read by name.
// Fails with the error of the first required column that cannot be read (id, title, username,
// password_enc, url, notes, category, created_at, updated_at, is_deleted must be present and of
// their type; cloud_id and synced_at may be NULL). Falls back quietly for the rest: totp_secret
// and tags to "", entry_type to "password", custom_fields to "[]", is_favorite to false,
// last_used_at to absent. A NULL client_updated_at reads as updated_at, so that a row whose
// client time was never written still shows up (it is then as old as its last change).
DbResult<Entry> entry_from_row(const Statement& row);

// EntrySecrets from a row of statements::select_entry_secrets, by position (0 = id, 1..8 the texts).
DbResult<EntrySecrets> entry_secrets_from_row(const Statement& row);

}  // namespace tolvarium
