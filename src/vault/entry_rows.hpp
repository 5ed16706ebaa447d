#pragma once
// Row mappers of the `entries` table.

#include <cstdint>
#include <optional>
#include <string>

#include "vault/entry.hpp"
#include "vault/entry_list.hpp"
#include "vault/text_arena.hpp"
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

class FieldCipher;

// An Entry from a row of any "SELECT * FROM entries ..." statement, columns read by name.
// Fails with the error of the first required column that cannot be read (id, title, username,
// password_enc, url, notes, category, created_at, updated_at, is_deleted must be present and of
// their type; cloud_id and synced_at may be NULL). Falls back quietly for the rest: totp_secret
// and tags to "", entry_type to "password", custom_fields to "[]", is_favorite to false,
// last_used_at to absent. A NULL client_updated_at reads as updated_at, so that a row whose
// client time was never written still shows up (it is then as old as its last change).
DbResult<Entry> entry_from_row(const Statement& row);

// Each column's position in the rows of one statement, found by name on its first row (a
// statement's columns are fixed once it has produced a row); absent when it has no such column.
struct EntryColumnPositions {
    std::optional<int> id, title, username, password_enc, url, notes, category, created_at, updated_at, cloud_id,
        client_updated_at, is_deleted, synced_at, is_favorite, entry_type, custom_fields, tags, last_used_at,
        totp_secret;

    static EntryColumnPositions of(const Statement& row);
};

// entry_from_row for every row of one statement: the columns are found by name on the first row
// and read by position after that (a list reads thousands of rows). With a cipher, title,
// username, url, notes, custom_fields and tags are decrypted as they are read, as
// decrypt_entries would decrypt them. The cipher must outlive the reader.
class EntryRowReader {
public:
    explicit EntryRowReader(FieldCipher* decrypt_with = nullptr) : cipher_(decrypt_with) {}
    DbResult<Entry> operator()(const Statement& row);

private:
    FieldCipher* cipher_;
    std::optional<EntryColumnPositions> columns_;
};

// The same rows, read under the same rules and decrypted by `cipher`, as listed entries whose
// texts are written into `texts` (a row that cannot be read leaves some unused text there). The
// cipher and the texts must outlive the reader; the entries must not outlive the texts.
class ListedEntryReader {
public:
    ListedEntryReader(FieldCipher& cipher, TextArena& texts) : cipher_(cipher), texts_(texts) {}
    DbResult<ListedEntry> operator()(const Statement& row);

private:
    FieldCipher& cipher_;
    TextArena& texts_;
    std::optional<EntryColumnPositions> columns_;
};

// EntrySecrets from a row of statements::select_entry_secrets, by position (0 = id, 1..8 the texts).
DbResult<EntrySecrets> entry_secrets_from_row(const Statement& row);

}  // namespace tolvarium
