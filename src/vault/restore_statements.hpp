#pragma once
// The statements of a backup restore that the entry commands have no use for: a backed-up version
// written back with its own client time, and a restored entry given back its cloud id. Both leave
// synced_at NULL, so the next sync pass compares the row with the account's copy.

#include <cstdint>
#include <string_view>

#include "vault/entry_columns.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium::statements {

// Content as `columns`, client_updated_at = `client_time` (the version's own, so that a later
// version on the account still wins), updated_at = now, synced_at = NULL. Trash flag unchanged.
DbResult<void> write_restored_version(Connection& conn, std::int64_t entry_id, const EntryColumns& columns,
                                      std::string_view client_time);

// cloud_id = `cloud_id` (synced_at stays as it is: NULL on a row just inserted).
DbResult<void> set_restored_cloud_id(Connection& conn, std::int64_t entry_id, std::string_view cloud_id);

}  // namespace tolvarium::statements
