#include "commands/import_adding.hpp"

#include <fmt/format.h>

#include "vault/new_entry_inserter.hpp"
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
    // A statement that fails leaves the batch uncertain (SQLite may have undone all of it, or only
    // that statement); dropping the transaction undoes whatever is left of it.
    auto added = add_new_entries(vault, entries);
    if (!added) return std::unexpected(nothing_added(added.error().text()));
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(nothing_added(VaultError::from_db_error(committed.error()).text()));
    }
    return *added;
}

}  // namespace tolvarium
