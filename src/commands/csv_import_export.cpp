#include "commands/csv_import_export.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cloud/telemetry/track_event.hpp"
#include "commands/bitwarden_format.hpp"
#include "commands/csv_format.hpp"
#include "commands/export_reading.hpp"
#include "commands/import_adding.hpp"

namespace tolvarium {

VaultResult<std::string> export_entries_csv(Vault& vault) {
    auto entries = read_entries_for_export(vault, ExportFields::Csv);
    if (!entries) return std::unexpected(entries.error().error);
    std::string csv(kCsvHeader);
    csv += '\n';
    for (const BackupEntry& entry : *entries) {
        const std::string_view fields[] = {entry.title, entry.username, entry.password,   entry.url,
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
        // A record of empty fields (",,,,,") holds nothing of an entry.
        if (std::all_of(fields.begin(), fields.end(), [](const std::string& field) { return field.empty(); })) continue;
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

// The count as the CSV and Bitwarden commands answer it (an unsigned 32-bit number).
CommandResult<std::uint32_t> add_each(Vault& vault, const std::vector<EntryInput>& entries) {
    auto added = add_imported_entries(vault, entries);
    if (!added) return std::unexpected(added.error().text());
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(*added, UINT32_MAX));
}

}  // namespace

}  // namespace tolvarium

namespace tolvarium::commands {

CommandResult<std::string> export_entries_csv(SharedVault& state) {
    auto vault = state.lock();
    auto csv = tolvarium::export_entries_csv(*vault);
    if (!csv) return std::unexpected(csv.error().text());
    track_event(*vault, "feature_used", {{"name", "export_csv"}});
    return std::move(*csv);
}

CommandResult<std::uint32_t> import_entries_csv(const std::string& content, SharedVault& state) {
    auto vault = state.lock();
    auto added = add_each(*vault, read_entries_csv(content));
    if (!added) return added;
    track_event(*vault, "feature_used", {{"name", "import_csv"}, {"count", *added}});
    return added;
}

CommandResult<std::uint32_t> import_bitwarden(const std::string& content, SharedVault& state) {
    // Parsed and checked before the lock, so that a large file does not hold everybody up.
    auto entries = read_bitwarden_export(content);
    if (!entries) return std::unexpected(std::move(entries.error()));
    auto vault = state.lock();
    auto added = add_each(*vault, *entries);
    if (!added) return added;
    track_event(*vault, "feature_used", {{"name", "import_bitwarden"}, {"count", *added}});
    return added;
}

}  // namespace tolvarium::commands
