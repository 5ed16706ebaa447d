#include "commands/backup_commands.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>
#include <fmt/format.h>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "commands/auto_backup.hpp"
#include "commands/backup_entry_content.hpp"
#include "commands/backup_restore.hpp"
#include "commands/backup_text.hpp"
#include "commands/export_reading.hpp"
#include "commands/import_adding.hpp"
#include "support/base64.hpp"
#include "support/crypto/secure_random.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

// Wrong password and damaged payload are one message: telling them apart would tell a guesser
// which one he hit.
VaultError backup_password_error() { return VaultError::other("Contraseña de backup incorrecta o backup corrupto"); }

VaultError backup_json_error(const std::string& description) {
    return VaultError::other(fmt::format("Backup con JSON inválido: {}", description));
}

}  // namespace

EntryInput entry_input_from(BackupEntry entry) {
    EntryInput input;
    input.title = std::move(entry.title);
    input.username = std::move(entry.username);
    input.password = std::move(entry.password);
    input.url = std::move(entry.url);
    input.notes = std::move(entry.notes);
    input.category = std::move(entry.category);
    input.entry_type = std::move(entry.entry_type);
    input.totp_secret = std::move(entry.totp_secret);
    input.custom_fields = std::move(entry.custom_fields);
    input.tags = std::move(entry.tags);
    return input;
}

std::expected<std::string, ExportFailure> build_backup_json(Vault& vault, BackupMembers members) {
    auto entries = read_entries_for_export(vault, ExportFields::Backup);
    if (!entries) return std::unexpected(std::move(entries.error()));
    return write_backup_entries_json(*entries, members);
}

VaultResult<std::string> export_encrypted_backup(Vault& vault, std::string_view backup_password) {
    auto json = build_backup_json(vault);
    if (!json) return std::unexpected(json.error().error);
    std::array<std::uint8_t, kBackupSaltSize> salt;
    fill_random(salt);
    const SecretKey backup_key = derive_key_from_salt(backup_password, salt);
    auto payload = encrypt_field(*json, backup_key);
    if (!payload) return std::unexpected(VaultError::crypto(payload.error()));
    return join_backup_text('1', base64_encode(salt), *payload);
}

namespace {

// The payload of an automatic backup (version 2) in clear. Its key comes from a vault key: first
// the open vault's own (a backup of this account, made on any of its devices), then, when a
// password was typed, the key that password makes with the salt the backup names (the master
// password the vault had when it was made, whatever changed since) and with each salt this vault
// knows (files written before backups named their salt).
std::optional<std::string> open_automatic_backup(Vault& vault, const BackupTextParts& parts,
                                                 std::string_view master_password) {
    if (auto key = vault.require_key()) {
        if (auto json = decrypt_field(parts.payload, auto_backup_key(*key))) return std::move(*json);
    }
    if (master_password.empty()) return std::nullopt;
    std::vector<std::string> salts{std::string(parts.salt_base64)};
    for (const char* name : {kStoredEncSalt, "salt"}) {
        auto salt = vault.get_setting(name);
        if (salt && std::find(salts.begin(), salts.end(), *salt) == salts.end()) salts.push_back(*salt);
    }
    for (const auto& salt_text : salts) {
        auto salt = base64_decode(salt_text);
        if (!salt) continue;
        const SecretKey old_key = derive_key_from_salt(master_password, *salt);
        if (auto json = decrypt_field(parts.payload, auto_backup_key(old_key))) return std::move(*json);
    }
    return std::nullopt;
}

}  // namespace

VaultResult<ImportCounts> import_encrypted_backup(Vault& vault, std::string_view content,
                                                  std::string_view backup_password) {
    if (vault.is_locked()) return std::unexpected(VaultError::locked());
    auto parts = split_backup_text(content, "1");
    const bool automatic = !parts;
    if (automatic) parts = split_backup_text(content, "2");
    if (!parts) return std::unexpected(VaultError::other("Formato de backup inválido"));
    auto salt = base64_decode(parts->salt_base64);
    if (!salt) return std::unexpected(VaultError::other(fmt::format("Backup corrupto: {}", salt.error())));

    std::optional<std::string> json;
    if (automatic) {
        json = open_automatic_backup(vault, *parts, backup_password);
    } else {
        const SecretKey backup_key = derive_key_from_salt(backup_password, *salt);
        if (auto plain = decrypt_field(parts->payload, backup_key)) json = std::move(*plain);
    }
    // The field cipher reads the empty text as the empty plaintext, but no export ever writes an
    // empty payload: an empty fourth part is a damaged file, not a backup of nothing.
    if (!json || parts->payload.empty()) return std::unexpected(backup_password_error());
    auto read = read_backup_entries_json(*json);
    if (!read) return std::unexpected(backup_json_error(read.error()));
    // An automatic backup comes back to the vault it was made of (or a device of its account),
    // which holds most of its entries already: restored by identity, never doubled.
    if (automatic) {
        auto restored = restore_backup_entries(vault, read->entries);
        if (!restored) return std::unexpected(restored.error());
        return ImportCounts{restored->changed, read->left_out, restored->already_present};
    }

    // A password-protected backup carries no identity: on the vault that made it, an entry that
    // is there exactly as it was backed up is the same entry and is not added a second time.
    // Anything else (changed since, in the trash, from another vault) is added as new.
    auto present = PresentContents::read(vault.connection(), *vault.require_key());
    if (!present) {
        return std::unexpected(VaultError::other(fmt::format("Importación fallida, no se ha añadido ninguna entrada: {}",
                                                             VaultError::from_db_error(present.error()).text())));
    }
    std::vector<EntryInput> inputs;
    inputs.reserve(read->entries.size());
    std::uint64_t already_present = 0;
    for (auto& entry : read->entries) {
        if (present->take(entry)) {
            ++already_present;
            continue;
        }
        inputs.push_back(entry_input_from(std::move(entry)));
    }
    auto added = add_imported_entries(vault, inputs);
    if (!added) return std::unexpected(added.error());
    return ImportCounts{*added, read->left_out, already_present};
}

}  // namespace tolvarium

namespace tolvarium::commands {

CommandResult<std::string> export_encrypted_backup(const std::string& backup_password, SharedVault& state) {
    auto vault = state.lock();
    auto text = tolvarium::export_encrypted_backup(*vault, backup_password);
    if (!text) return std::unexpected(text.error().text());
    track_event(*vault, "feature_used", {{"name", "export_backup"}});
    return std::move(*text);
}

CommandResult<ImportCounts> import_encrypted_backup(const std::string& content, const std::string& backup_password,
                                                    SharedVault& state) {
    auto vault = state.lock();
    auto counts = tolvarium::import_encrypted_backup(*vault, content, backup_password);
    if (!counts) return std::unexpected(counts.error().text());
    track_event(*vault, "feature_used", {{"name", "import_backup"}, {"count", counts->added}});
    return *counts;
}

}  // namespace tolvarium::commands
