#include "commands/import_adding.hpp"

#include <fmt/format.h>

#include "vault/write_transaction.hpp"

namespace tolvarium {
namespace {

VaultError nothing_added(const std::string& why) {
    return VaultError::other(fmt::format("Importación fallida, no se ha añadido ninguna entrada: {}", why));
}

}  // namespace

VaultResult<std::uint64_t> add_imported_entries(Vault& vault, std::span<const EntryInput> entries) {
    if (vault.is_locked() || entries.empty()) return 0;
    auto transaction = WriteTransaction::begin(vault.connection());
    if (!transaction) return std::unexpected(nothing_added(VaultError::from_db_error(transaction.error()).text()));
    std::uint64_t added = 0;
    for (const EntryInput& entry : entries) {
        auto id = vault.add_entry(entry);
        if (id) {
            ++added;
            continue;
        }
        // A statement that fails leaves the batch uncertain (SQLite may have undone all of it, or
        // only that statement); dropping the transaction undoes whatever is left of it.
        if (id.error().kind() == VaultError::Kind::Db) return std::unexpected(nothing_added(id.error().text()));
    }
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(nothing_added(VaultError::from_db_error(committed.error()).text()));
    }
    return added;
}

}  // namespace tolvarium
