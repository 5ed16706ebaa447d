#include "commands/import_adding.hpp"

#include <fmt/format.h>

namespace tolvarium {

VaultResult<std::uint64_t> add_imported_entries(Vault& vault, std::span<const EntryInput> entries) {
    if (vault.is_locked()) return 0;
    std::uint64_t added = 0;
    for (const EntryInput& entry : entries) {
        auto id = vault.add_entry(entry);
        if (!id) {
            return std::unexpected(VaultError::other(fmt::format("Importación interrumpida tras añadir {} de {} entradas: {}",
                                                                 added, entries.size(), id.error().text())));
        }
        ++added;
    }
    return added;
}

}  // namespace tolvarium
