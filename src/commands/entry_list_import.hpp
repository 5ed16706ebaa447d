#pragma once
// import_entries: the entries the page read from a file of another program (1Password, LastPass,
// KeePass), added to the local vault as one batch in one transaction (import_adding.hpp), instead
// of one add_entry request and one commit per entry. The command body takes the Vault lock after
// reading the list.

#include <cstdint>
#include <string>

#include "commands/command_result.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// `entries_json`: a JSON array of entry objects with the members of EntryInput as strings (a
// member missing or not a string takes the backup's default: "Sin título", "General",
// "password", "[]", empty); an element that is not an object, or holds none of those members,
// is left out and not counted. Answers the number added (a locked vault adds 0).
// Errors: "Lista de entradas inválida: {the JSON reader's description}" (nothing added);
// "Importación fallida, no se ha añadido ninguna entrada: {}".
// Telemetry "feature_used" {name: "import_entries", count} on success.
CommandResult<std::uint32_t> import_entries(const std::string& entries_json, SharedVault& state);

}  // namespace tolvarium::commands
