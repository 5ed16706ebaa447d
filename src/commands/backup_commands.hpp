#pragma once
// The password-protected backup: every active entry, decrypted, inside one blob encrypted under
// a key made from a backup password (backup text version 1, backup_text.hpp). The command bodies hold the
// Vault lock for their whole run, the 600000-round key derivation included; the operations on
// Vault& expect the caller to hold it. Neither writes the access log; a failed export or import
// changes nothing.

#include <cstdint>
#include <string>
#include <string_view>

#include "commands/command_result.hpp"
#include "commands/export_reading.hpp"
#include "commands/import_counts.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

// The content to add for one entry of a backup's entries JSON (or of a list of that shape).
EntryInput entry_input_from(BackupEntry entry);

// The entries JSON of every active entry (SQLite's order), all fields decrypted, with each entry's
// identity when `members` asks for it. An entry with a field that does not decrypt fails the
// whole backup, naming it (export_reading.hpp), rather than travelling with an empty password or
// a ciphertext title. Errors: Locked, Db, unreadable entries.
std::expected<std::string, ExportFailure> build_backup_json(Vault& vault,
                                                            BackupMembers members = BackupMembers::Content);

// "TVBK.1.{salt}.{payload}" with 16 fresh random salt bytes and the key PBKDF2-HMAC-SHA256(backup
// password, salt bytes, 600000 rounds). The password is used as given, the empty one included.
// Errors: those of build_backup_json (the unreadable entries as Other, naming them), Crypto.
VaultResult<std::string> export_encrypted_backup(Vault& vault, std::string_view backup_password);

// Version 1: adds every entry of the text as a new entry, in one transaction (import_adding.hpp),
// except those the vault holds live with exactly the same ten fields (as often as it holds them).
// Version 2 (automatic backups): restores its entries by identity (backup_restore.hpp). Answers
// how many entries were added (version 2: how many changed), how many elements of its list were
// left out as holding no entry (backup_text.hpp), and how many the vault already held. Version 1 is opened with `backup_password`;
// version 2 with the open vault's key, or else with the key that `backup_password` taken as a
// master password makes with the salt the backup names or the vault's own salts (a backup made
// before a password change, or of a vault file since lost).
// Errors, all before anything is added: Locked (before the text is looked at);
// "Formato de backup inválido" (not four parts, wrong magic, a version other than "1" or "2");
// "Backup corrupto: {}" (salt part not Base64); "Contraseña de backup incorrecta o backup
// corrupto" (payload empty, or does not decrypt under any of those keys); "Backup con JSON
// inválido: {}" (plaintext not an array); "Importación fallida, no se ha añadido ninguna entrada: {}" (the
// additions could not be written; none stays).
VaultResult<ImportCounts> import_encrypted_backup(Vault& vault, std::string_view content,
                                                  std::string_view backup_password);

}  // namespace tolvarium

namespace tolvarium::commands {

// Telemetry "feature_used" {name: "export_backup"}.
CommandResult<std::string> export_encrypted_backup(const std::string& backup_password, SharedVault& state);

// Telemetry "feature_used" {name: "import_backup", count} (count: the entries added).
CommandResult<ImportCounts> import_encrypted_backup(const std::string& content, const std::string& backup_password,
                                                     SharedVault& state);

}  // namespace tolvarium::commands
