#include "commands/csv_import_export.hpp"

#include <nlohmann/json.hpp>

#include "cloud/telemetry/track_event.hpp"
#include "commands/bitwarden_format.hpp"
#include "commands/csv_format.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium {

VaultResult<std::string> export_entries_csv(Vault& vault) {
    auto key = vault.require_key();
    if (!key) return std::unexpected(key.error());
    auto stored = Vault::select_active_entries(vault.conn);
    if (!stored) return std::unexpected(VaultError::from_db_error(stored.error()));
    const auto entries = decrypt_entries(std::move(*stored), *key);

    FieldCipher cipher(*key);
    std::string csv(kCsvHeader);
    csv += '\n';
    for (const auto& entry : entries) {
        const std::string password = cipher.decrypt(entry.password_enc).value_or("");
        const std::string_view fields[] = {entry.title, entry.username, password,        entry.url,
                                           entry.notes, entry.category, entry.entry_type, entry.tags};
        bool first = true;
        for (std::string_view field : fields) {
            if (!first) csv += ',';
            first = false;
            csv += csv_escape(field);
        }
        csv += '\n';
    }
    return csv;
}

std::vector<EntryInput> read_entries_csv(std::string_view content) {
    std::vector<EntryInput> entries;
    for (auto& fields : read_csv_data_rows(content)) {
        if (fields.size() < 6) continue;
        EntryInput entry;
        entry.title = std::move(fields[0]);
        entry.username = std::move(fields[1]);
        entry.password = std::move(fields[2]);
        entry.url = std::move(fields[3]);
        entry.notes = std::move(fields[4]);
        entry.category = std::move(fields[5]);
        entry.entry_type = fields.size() > 6 && fields[6] == "note" ? "note" : "password";
        if (fields.size() > 7) entry.tags = std::move(fields[7]);
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

std::uint32_t add_each(Vault& vault, const std::vector<EntryInput>& entries) {
    std::uint32_t added = 0;
    for (const auto& entry : entries) {
        if (vault.add_entry(entry) && added < UINT32_MAX) ++added;
    }
    return added;
}

}  // namespace

namespace commands {

CommandResult<std::string> export_entries_csv(SharedVault& state) {
    std::lock_guard lock(state.mutex);
    Vault& vault = state.vault;
    auto csv = tolvarium::export_entries_csv(vault);
    if (!csv) return std::unexpected(csv.error().text());
    track_event(vault, "feature_used", {{"name", "export_csv"}});
    return std::move(*csv);
}

std::uint32_t import_entries_csv(const std::string& content, SharedVault& state) {
    std::lock_guard lock(state.mutex);
    Vault& vault = state.vault;
    const std::uint32_t added = add_each(vault, read_entries_csv(content));
    track_event(vault, "feature_used", {{"name", "import_csv"}, {"count", added}});
    return added;
}

CommandResult<std::uint32_t> import_bitwarden(const std::string& content, SharedVault& state) {
    // Parsed and checked before the lock, so that a large file does not hold everybody up.
    auto entries = read_bitwarden_export(content);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::lock_guard lock(state.mutex);
    Vault& vault = state.vault;
    const std::uint32_t added = add_each(vault, *entries);
    track_event(vault, "feature_used", {{"name", "import_bitwarden"}, {"count", added}});
    return added;
}

}  // namespace commands
}  // namespace tolvarium
