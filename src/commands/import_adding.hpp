#pragma once
// Adding the entries of an import (CSV, Bitwarden, backup, the page's batches) to the vault in one
// write transaction: one journal commit for the whole batch instead of one per entry, and an
// import that cannot be written leaves nothing behind. No matching against existing entries. The
// caller holds the Vault lock.

#include <cstdint>
#include <span>

#include "vault/vault.hpp"

namespace tolvarium {

// Adds `entries` in order and answers how many were added. A locked vault adds nothing and
// answers 0. An entry that cannot be made (its fields do not encrypt) is skipped and not counted.
// A failure of the database itself (a full disk, a read-only file, the write lock not granted)
// fails the whole batch and undoes it: "Importación fallida, no se ha añadido ninguna entrada:
// {the error text}", so the vault holds either the whole import or none of it.
VaultResult<std::uint64_t> add_imported_entries(Vault& vault, std::span<const EntryInput> entries);

}  // namespace tolvarium
