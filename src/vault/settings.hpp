#pragma once
// The settings table on any connection (the Vault's own, or a short-lived second one on
// "vault.db"). None of these checks the lock; settings work while the vault is locked.

#include <optional>
#include <string>
#include <string_view>

#include "vault/sqlite.hpp"

namespace tolvarium {

// Absent for a missing key and for every failure (prepare, bind, step, a value that is not text).
std::optional<std::string> read_setting(Connection& conn, std::string_view key);
// Adds the key or replaces its value.
DbResult<void> write_setting(Connection& conn, std::string_view key, std::string_view value);
// Succeeds also when the key is not there.
DbResult<void> remove_setting(Connection& conn, std::string_view key);

}  // namespace tolvarium
