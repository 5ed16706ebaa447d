#pragma once
// The active entries of the vault with every exported field in clear, as the exports (CSV,
// password-protected backup, automatic backup) write them.
//
// An export must never write a damaged copy as if it were good: an entry with a field that does
// not decrypt (damaged, or sealed under another key) would travel with an empty password or a
// ciphertext title and come back from a restore looking valid. Such an entry fails the whole
// export instead, and the failure names it. The caller holds the Vault lock.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "commands/backup_text.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

// Which fields an export writes, and so which must decrypt.
enum class ExportFields {
    Csv,     // title, username, password, url, notes, tags (category and type are in clear)
    Backup,  // those, plus the TOTP secret and the custom fields
};

// Why the entries could not be read for an export.
struct ExportFailure {
    // Locked, Db, or Other with the message that names the entries that could not be read:
    // "No se puede exportar: hay entradas que no se pueden descifrar: "Banco" (id 4), ...".
    VaultError error;
    // The entries that did not decrypt, in SQLite's order; empty for the other failures.
    std::vector<std::int64_t> unreadable_ids;

    // The error's text without any entry title (the ids instead), for the access log, which is
    // stored in clear: "No se puede exportar: hay entradas que no se pueden descifrar (ids 4, 7)".
    std::string log_detail() const;
};

// Every active entry (SQLite's order) with the fields `fields` names decrypted, and its identity;
// the fields an export does not write are left empty. The values stored in clear on purpose (the
// empty text, a clear "[]" in custom_fields: stored_field.hpp) read as what they are. Fails with Locked,
// Db, or the unreadable entries (every one of them, at most ten named in the message).
std::expected<std::vector<BackupEntry>, ExportFailure> read_entries_for_export(Vault& vault, ExportFields fields);

}  // namespace tolvarium
