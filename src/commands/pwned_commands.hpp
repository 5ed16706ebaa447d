#pragma once
// The breached-password check: one password (check_hibp) or every login of the vault
// (vault_check_pwned), through the range service, so that only 5 hex digits of each hash leave
// the machine. A range that could not be read is an error, never "not found": answering 0 for a
// check that did not happen would tell the user a breached password is safe.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_result.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {

// How often the password occurs in the corpus (0: not found). 6 s time-out; no lock, works while
// locked. Errors: the HTTP client's own text when no reply came; "El servicio de contraseñas
// filtradas no respondió ({status})" for a refused range.
CommandResult<std::uint32_t> check_hibp(const std::string& password);

// [{"id", "hit_count"}] for every live login whose password is in the corpus: one request per
// distinct hash prefix, one after another (30 s time-out, User-Agent "Tolvarium"), the lock held
// only to read the passwords and for telemetry (name "pwned_check", checked, found). No login
// with a password: [] without any request. Errors: "El vault está bloqueado", the VaultError
// text, or "No se pudieron comprobar {n} de {m} contraseñas: {reason}" when a range could not be
// read (then no partial answer, and no telemetry).
CommandResult<nlohmann::ordered_json> vault_check_pwned(SharedVault& state);

}  // namespace tolvarium::commands
