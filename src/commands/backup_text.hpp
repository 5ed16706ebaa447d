#pragma once
// The backup text: "TVBK" "." version digit "." salt "." payload, nothing before, between or
// after. The payload is the field cipher's output over the entries JSON. Version 1 is protected by
// a backup password (the salt part: 16 random bytes of its key), version 2 (automatic backups) by
// a key made from the vault key (the salt part: the salt that vault key was made from).
//
// The entries JSON is a compact array of BackupEntry objects whose ten members (fourteen with an
// identity, version 2) are all strings, written with their names in byte order; `custom_fields`
// carries the custom-field list as JSON text inside a string.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

inline constexpr std::string_view kBackupMagic = "TVBK";
inline constexpr std::size_t kBackupSaltSize = 16;

// Where an entry of an automatic backup (version 2) came from, so that a restore finds the entry
// again instead of adding it twice. Travels as four more string members of the entry's object.
struct BackupIdentity {
    std::string id;                 // "id": the entry's id in the vault file that made the backup
    std::string created_at;         // "created_at": with the id, that file's entry and no other
    std::string cloud_id;           // "cloud_id": the account's id of the entry; empty until synced
    std::string client_updated_at;  // "client_updated_at": the time of the version backed up

    bool operator==(const BackupIdentity&) const = default;
};

// One entry as it travels in a backup (decrypted).
struct BackupEntry {
    std::string title;
    std::string username;
    std::string password;
    std::string url;
    std::string notes;
    std::string category;
    std::string entry_type;
    std::string totp_secret;
    std::string custom_fields;
    std::string tags;
    // Absent in password-protected backups and in automatic ones written before they carried it.
    std::optional<BackupIdentity> identity;

    bool operator==(const BackupEntry&) const = default;
};

// Whether the entries JSON carries each entry's identity (automatic backups do).
enum class BackupMembers { Content, ContentAndIdentity };

// "TVBK.{version}.{salt_base64}.{payload}".
std::string join_backup_text(char version, std::string_view salt_base64, std::string_view payload);

struct BackupTextParts {
    std::string_view salt_base64;
    std::string_view payload;
};

// Splits at "." into at most four parts (the fourth keeps further full stops). Answers the salt
// and payload parts only for exactly four parts, magic "TVBK" and the version text `version`;
// the content is not trimmed.
std::optional<BackupTextParts> split_backup_text(std::string_view content, std::string_view version);

// The compact JSON array of the entries (invalid UTF-8 in a field is replaced, never thrown);
// with ContentAndIdentity, an entry that has an identity carries its four members too.
std::string write_backup_entries_json(const std::vector<BackupEntry>& entries,
                                      BackupMembers members = BackupMembers::Content);

// The records of an entries JSON, and how many of its elements hold no entry.
struct BackupEntriesRead {
    std::vector<BackupEntry> entries;
    // Elements left out: not an object (a number, a text, a list), or an object holding none of
    // the ten members as a string (`{}`).
    std::size_t left_out = 0;

    bool operator==(const BackupEntriesRead&) const = default;
};

// Reads the entries JSON: in a record, a member missing or not a string takes its default
// ("Sin título", "General", "password", "[]", empty for the rest); elements that are no record
// are left out and counted, never made into entries of defaults. Memory stays in proportion to
// the records, whatever the text holds besides. A record carries an identity when it has a string
// "id" or "cloud_id" (the other identity members then default to empty). Fails with the JSON reader's description when the
// text is not a JSON array.
std::expected<BackupEntriesRead, std::string> read_backup_entries_json(std::string_view json);

}  // namespace tolvarium
