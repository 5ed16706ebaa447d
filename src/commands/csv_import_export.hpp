#pragma once
// Entries to and from plain text: the CSV export, the CSV import and the Bitwarden import. The
// command bodies take the Vault lock for their run (the Bitwarden import only after parsing); the
// operations on Vault& expect the caller to hold it. The imports add their entries in one
// transaction, without matching existing entries (import_adding.hpp).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_result.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

inline constexpr std::string_view kCsvHeader = "title,username,password,url,notes,category,type,tags";

// The header line, then one line per active entry (SQLite's order): title, username, password,
// url, notes, category, type, tags, decrypted, each through csv_escape, LF after every line.
// TOTP secrets, custom fields, ids, dates and the favourite flag are not written.
// Errors: Locked, Db, and the entries whose written fields do not decrypt, named
// (export_reading.hpp): no line is written for a damaged entry as if it were good.
VaultResult<std::string> export_entries_csv(Vault& vault);

// The entries of CSV text in that column layout: the first record is skipped, records with
// fewer than six fields too, and records whose fields are all empty (they hold no entry); "note" in the seventh field makes a secure note (anything else, or
// no seventh field, a login); the eighth field holds the tags.
std::vector<EntryInput> read_entries_csv(std::string_view content);

}  // namespace tolvarium

namespace tolvarium::commands {

// The CSV text. Telemetry "feature_used" {name: "export_csv"}.
CommandResult<std::string> export_entries_csv(SharedVault& state);

// Number of entries added (a locked vault adds 0). Error: "Importación fallida, no se ha añadido
// ninguna entrada: {}" when the additions cannot be written. Telemetry "feature_used" {name: "import_csv",
// count} on success.
CommandResult<std::uint32_t> import_entries_csv(const std::string& content, SharedVault& state);

// Number of entries added (a locked vault adds 0). Errors: "JSON inválido: {}",
// "Formato Bitwarden no reconocido (falta 'items')", "Importación fallida, no se ha añadido
// ninguna entrada: {}".
// Telemetry "feature_used" {name: "import_bitwarden", count}.
CommandResult<std::uint32_t> import_bitwarden(const std::string& content, SharedVault& state);

}  // namespace tolvarium::commands
