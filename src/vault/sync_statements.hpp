#pragma once
// The statements of the sync pass that must not overwrite a change made while the pass ran: each
// writes only while the row still carries the client_updated_at the pass read in its snapshot,
// and answers whether it wrote. They run on the pass's own connection, without the Vault lock.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vault/entry_columns.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {

// The remote version wins: content, client time and deletion flag as the remote row has them;
// updated_at = synced_at = now. Writes nothing when client_updated_at is no longer `seen`.
DbResult<bool> apply_synced_entry_if_unchanged(Connection& conn, std::int64_t entry_id, std::string_view seen,
                                               std::string_view client_time, bool is_deleted,
                                               const EntryColumns& columns);

// A remote deletion that is later than the local entry: into the trash with the deletion's own
// client time (so neither side sees the other as newer afterwards); updated_at = synced_at = now.
DbResult<bool> mark_deleted_from_cloud_if_unchanged(Connection& conn, std::int64_t entry_id, std::string_view seen,
                                                    std::string_view client_time);

// The entry's remote row is gone for good: forget its cloud id, so a trashed entry is not sent
// again on every pass.
DbResult<void> clear_cloud_id(Connection& conn, std::int64_t entry_id);

// The id a remote insert is about to create, kept before the request goes out (synced_at NULL
// until the insert is confirmed), so that a reply lost on its way back leaves the entry matched
// with its row instead of posted a second time. Writes only while the entry still carries the
// client time `seen`; answers whether it wrote (false: changed or purged since, not to be posted).
DbResult<bool> set_pending_cloud_id(Connection& conn, std::int64_t entry_id, std::string_view cloud_id,
                                    std::string_view seen);

// Whether the entry still exists with the client time `seen`: an upload decided on a snapshot is
// sent only then, so an entry purged or changed while a pass runs is not posted from the past.
DbResult<bool> entry_unchanged_since(Connection& conn, std::int64_t entry_id, std::string_view seen);

// Purged entries: a purge deletes the local row, so the cloud id of a purged entry is kept (with
// the purge time, as setting "sync_purged:{cloud_id}") until a pass has flagged its remote row
// deleted; otherwise the next pass would bring the entry back from the backend.
// Before purging one entry / every trashed entry: remembers their cloud ids.
DbResult<void> remember_purged_entry(Connection& conn, std::int64_t entry_id);
DbResult<void> remember_purged_trash(Connection& conn);
// (cloud id, purge time) of every purged entry not yet flagged remotely.
DbResult<std::vector<std::pair<std::string, std::string>>> purged_cloud_ids(Connection& conn);
DbResult<void> forget_purged_cloud_id(Connection& conn, std::string_view cloud_id);

}  // namespace tolvarium
