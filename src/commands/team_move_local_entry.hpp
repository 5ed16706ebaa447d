#pragma once
// Moving an entry of the own vault into a team category: the entry is added to the category
// with its password and TOTP secret in clear under the category key, then moved to the local
// trash (soft delete, so it can be restored). The Vault lock is held for the local reads and for
// the soft delete, never across a request.
//
// Cards and identities are refused before anything is sent: a team entry has no kind, so their
// card number, CVV or identity data would become a "password" shown to every member.
// When the local step fails after the team row was created (the vault was locked meanwhile, the
// database failed), that row is deleted again, so a retry does not leave two. The soft delete
// happens only in the vault the entry was read from: when another vault was opened, another
// account signed in or the vault was locked and opened again meanwhile, the id may name another
// entry, so nothing local is touched and the team row is taken back too.

#include <cstdint>
#include <string>

#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// Failures: "El vault está bloqueado", "Entrada no encontrada" (also for an entry in the trash),
// the changed-vault text,
// the card/identity refusal, the database or cipher text of the local reads, the session text,
// and every failure of adding the team entry.
CommandResult<void> team_move_local_entry(std::int64_t entry_id, const std::string& category_id,
                                          const std::string& enc_key, SharedVault& state);

}  // namespace tolvarium::commands
