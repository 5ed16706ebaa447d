#pragma once
// Restoring the entries of an automatic backup into the open vault. The point of such a restore is
// a device of the same account, where most entries already exist: each backed-up entry is matched
// with the vault's entry of the same identity (its cloud id, or the id and creation time that the
// vault file which made the backup gave it), so that a restore never makes duplicates.
//
// For each backed-up entry:
// - no identity (a backup written before they carried one) or no match: when the vault holds an
//   entry of exactly that content that no other backed-up entry was matched with, that one is
//   taken for it (brought back from the trash if it is there); otherwise added, as a new change,
//   with its cloud id when it had one (so the account's copy is its own, brought back to life
//   rather than doubled). Backed-up entries are matched by content with the vault's entries only,
//   never with each other, unless neither carries an identity (the same entry written twice):
//   two entries the person kept apart come back as two, whatever their content;
// - matched: the later version (client time) is kept and the other's password, when it differs,
//   goes into the entry's password history (once); an entry in the trash comes back; an
//   entry identical to its backup is left exactly as it is.
// An entry of the vault whose fields do not decrypt under its key is left alone.
//
// All or nothing, in one write transaction. The caller holds the Vault lock.

#include <cstdint>
#include <vector>

#include "commands/backup_text.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

struct RestoreTally {
    std::uint64_t changed = 0;          // entries added, brought back or replaced by their backed-up version
    std::uint64_t already_present = 0;  // entries the vault held as they are, or in a later version
};

// Locked without a key; a database failure undoes everything: "Importación fallida, no se ha
// añadido ninguna entrada: {}".
VaultResult<RestoreTally> restore_backup_entries(Vault& vault, const std::vector<BackupEntry>& entries);

}  // namespace tolvarium
