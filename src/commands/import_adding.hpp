#pragma once
// Adding the entries of an import (CSV, Bitwarden, backup) to the vault, one by one through the
// ordinary entry addition: no transaction, no matching against existing entries. The caller
// holds the Vault lock.

#include <cstdint>
#include <span>

#include "vault/vault.hpp"

namespace tolvarium {

// Adds `entries` in order and answers how many were added. A locked vault adds nothing and
// answers 0. The first addition that fails (a full disk, a read-only file) stops the import,
// since every later one would fail the same way: the entries added before it stay, and the
// error says how many they are, "Importación interrumpida tras añadir {added} de {total}
// entradas: {the addition's error text}", rather than answering a short count as a success.
VaultResult<std::uint64_t> add_imported_entries(Vault& vault, std::span<const EntryInput> entries);

}  // namespace tolvarium
