#pragma once
// A stamp of the entry list's content: equal stamps, read from the open vault, mean that no entry
// was added, changed or deleted in between, by this program's connection, a sync pass's own
// connection or any other program writing the file. A page that holds the rows it read at one
// stamp may therefore answer a search from them by id while the stamp stands.
//
// It joins the vault's key generation (moved by every lock, unlock and reopening of another file,
// so a stamp of one file or one unlocked stretch never matches another's) with the file's own
// change counter (local_revision.hpp), which moves by triggers inside the file and so holds across
// connections and across reopening it. A last-use stamp alone does not move it: no list shows it.

#include <string>

#include "vault/vault.hpp"

namespace tolvarium {

// The stamp as text; VaultError::locked() while locked, `Db` when the counter cannot be read.
// The caller holds the Vault lock.
VaultResult<std::string> entry_list_stamp(Vault& vault);

}  // namespace tolvarium
