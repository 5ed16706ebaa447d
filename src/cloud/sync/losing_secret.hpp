#pragma once
// After a master-password change, a device's unsynced edit and another device's copy of the same
// entry meet in the re-keying pass. The later change stamp wins as in every pass; the losing
// version's password is not dropped but kept in the entry's password history, so no edit made on
// either side of a key change is replaced silently.
//
// Called by the pass on its own connection, only while re-keying, for versions that both open
// under the pass's key. Best effort: a failure to keep it is logged and the pass goes on.

#include "cloud/sync/cloud_entry.hpp"
#include "vault/entry.hpp"
#include "vault/field_cipher.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {

// The local version lost to `remote`: its password goes into the entry's history when it differs.
void keep_local_password_that_lost(Connection& conn, const Entry& local, const CloudEntry& remote, FieldCipher& cipher);

// The remote version lost to `local`: its password goes into the entry's history when it differs.
void keep_remote_password_that_lost(Connection& conn, const Entry& local, const CloudEntry& remote, FieldCipher& cipher);

}  // namespace tolvarium
