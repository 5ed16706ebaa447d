#include "commands/entry_list_import.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "cloud/telemetry/track_event.hpp"
#include "commands/backup_commands.hpp"
#include "commands/backup_text.hpp"
#include "commands/import_adding.hpp"

namespace tolvarium::commands {

CommandResult<std::uint32_t> import_entries(const std::string& entries_json, SharedVault& state) {
    // The list has the shape of a backup's entries JSON, so it is read by the same rules.
    // Elements that hold no entry are left out; the page counts what it sent against the answer.
    auto read = read_backup_entries_json(entries_json);
    if (!read) return std::unexpected(fmt::format("Lista de entradas inválida: {}", read.error()));
    std::vector<EntryInput> inputs;
    inputs.reserve(read->entries.size());
    for (auto& entry : read->entries) inputs.push_back(entry_input_from(std::move(entry)));
    auto vault = state.lock();
    auto added = add_imported_entries(*vault, inputs);
    if (!added) return std::unexpected(added.error().text());
    const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(*added, UINT32_MAX));
    track_event(*vault, "feature_used", {{"name", "import_entries"}, {"count", count}});
    return count;
}

}  // namespace tolvarium::commands
