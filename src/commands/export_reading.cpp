#include "commands/export_reading.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>

#include "vault/field_cipher.hpp"
#include "vault/stored_field.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

constexpr std::string_view kUnreadable = "No se puede exportar: hay entradas que no se pueden descifrar";
// A vault sealed under another key can hold thousands: the message names the first few.
constexpr std::size_t kNamedAtMost = 10;

struct UnreadableEntry {
    std::int64_t id = 0;
    std::optional<std::string> title;  // absent when the title itself does not decrypt
};

std::string more_suffix(std::size_t total) {
    return total > kNamedAtMost ? fmt::format(" y {} más", total - kNamedAtMost) : std::string();
}

ExportFailure unreadable_failure(const std::vector<UnreadableEntry>& unreadable) {
    std::vector<std::string> names;
    std::vector<std::int64_t> ids;
    for (const auto& entry : unreadable) {
        ids.push_back(entry.id);
        if (names.size() == kNamedAtMost) continue;
        names.push_back(entry.title ? fmt::format("\"{}\" (id {})", *entry.title, entry.id)
                                    : fmt::format("una entrada sin título legible (id {})", entry.id));
    }
    const std::string message =
        fmt::format("{}: {}{}", kUnreadable, fmt::join(names, ", "), more_suffix(unreadable.size()));
    return ExportFailure{VaultError::other(message), std::move(ids)};
}

// Decrypts every field the export writes into `plain`; false when any of them does not.
bool decrypt_exported_fields(FieldCipher& cipher, const Entry& stored, ExportFields fields, BackupEntry& plain,
                             bool& title_read) {
    bool all = true;
    auto take = [&](const std::string& field, std::string& out, StoredColumn column = StoredColumn::Text) {
        auto clear = read_stored_field(cipher, field, column);
        if (!clear) {
            all = false;
            return false;
        }
        out = std::move(*clear);
        return true;
    };
    title_read = take(stored.title, plain.title);
    take(stored.username, plain.username);
    take(stored.password_enc, plain.password);
    take(stored.url, plain.url);
    take(stored.notes, plain.notes);
    take(stored.tags, plain.tags);
    if (fields == ExportFields::Backup) {
        take(stored.custom_fields, plain.custom_fields, StoredColumn::CustomFields);
        take(stored.totp_secret, plain.totp_secret);
    }
    plain.category = stored.category;
    plain.entry_type = stored.entry_type;
    plain.identity = BackupIdentity{std::to_string(stored.id), stored.created_at, stored.cloud_id.value_or(""),
                                    stored.client_updated_at};
    return all;
}

}  // namespace

std::string ExportFailure::log_detail() const {
    if (unreadable_ids.empty()) return error.text();
    std::vector<std::int64_t> named(unreadable_ids.begin(),
                                    unreadable_ids.begin() + std::min(unreadable_ids.size(), kNamedAtMost));
    return fmt::format("{} (ids {}{})", kUnreadable, fmt::join(named, ", "), more_suffix(unreadable_ids.size()));
}

std::expected<std::vector<BackupEntry>, ExportFailure> read_entries_for_export(Vault& vault, ExportFields fields) {
    auto key = vault.require_key();
    if (!key) return std::unexpected(ExportFailure{key.error(), {}});
    auto stored = statements::select_active_entries(vault.connection());
    if (!stored) return std::unexpected(ExportFailure{VaultError::from_db_error(stored.error()), {}});

    FieldCipher cipher(*key);
    std::vector<BackupEntry> entries;
    entries.reserve(stored->size());
    std::vector<UnreadableEntry> unreadable;
    for (const Entry& row : *stored) {
        BackupEntry plain;
        bool title_read = false;
        if (decrypt_exported_fields(cipher, row, fields, plain, title_read)) {
            entries.push_back(std::move(plain));
        } else {
            unreadable.push_back({row.id, title_read ? std::optional(std::move(plain.title)) : std::nullopt});
        }
    }
    if (!unreadable.empty()) return std::unexpected(unreadable_failure(unreadable));
    return entries;
}

}  // namespace tolvarium
