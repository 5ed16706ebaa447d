#pragma once
// The vault database files: "vault.db" for the device's default vault and "vault-{id}.db" for
// each cloud account, directly in the application-data directory (created 0700; files 0600).

#include <expected>
#include <string>
#include <string_view>

#include "vault/sqlite.hpp"

namespace tolvarium {

class Vault;

// Full path of "vault.db"; "unknown path" when there is no data folder,
// "Ruta de base de datos inválida" when the path is not valid UTF-8.
std::expected<std::string, std::string> resolve_db_path();

// True for a non-empty text of ASCII letters, digits and hyphens: the only account ids that may
// become part of a file name.
bool is_plain_account_id(std::string_view account_id);

// Opens (creating directory and file when missing) and brings the file to the current schema.
DbResult<Connection> open_database(const std::string& path);

// Brings an open connection to schema version "2"; the first failing statement ends it.
DbResult<void> migrate(Connection& conn);

// Records the account in "vault.db" (best effort), then reopens the state on "vault-{id}.db".
// Refuses an id that is not plain with "Ruta de base de datos inválida" before touching anything.
std::expected<void, std::string> switch_user_database(Vault& vault, std::string_view account_id);

// Deletes cloud_user_id from "vault.db" (best effort) and reopens the state on it.
std::expected<void, std::string> switch_to_local_database(Vault& vault);

}  // namespace tolvarium
