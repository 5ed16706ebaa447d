#pragma once
// The plan's download steps written into the vault on the pass's connection: a remote row brought
// in as a new entry, applied over its entry, or taken as the entry's deletion. Each write to an
// entry waits on the snapshot stamp of its step, so an edit made while the pass ran is kept.
//
// A remote row that does not decrypt under the key is an error of that row: logged, counted, and
// nothing written for it. Sends nothing to the backend.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cloud/sync/pass_writes.hpp"
#include "cloud/sync/sync_plan.hpp"
#include "vault/field_cipher.hpp"
#include "vault/sqlite.hpp"
#include "vault/sync_status.hpp"
#include "vault/synced_entry_inserter.hpp"

namespace tolvarium {

class DownloadSteps {
public:
    // Counts into `stats` (and the pass's own writes into `writes`, when given); all three
    // outlive it.
    DownloadSteps(Connection& conn, FieldCipher& cipher, PassWrites* writes, SyncStats& stats)
        : conn_(conn), cipher_(cipher), writes_(writes), stats_(stats) {}

    // One page of steps in one write transaction: one journal commit for the page instead of one
    // per row. A crash inside it undoes the page's writes only; the remote rows stay as they
    // were, so the next pass writes them again, once. Fails, ending the pass, when the page
    // cannot begin or commit, when a deletion cannot be written (what the page wrote before it
    // stays), or when a statement failure undid the whole transaction (the rows already counted
    // in the page are then no longer written).
    CloudResult<void> write_page(std::span<const SyncStep> steps);

private:
    CloudResult<void> write(const SyncStep& step);
    CloudResult<void> take_deletion(const SyncStep& step);
    void insert(const SyncStep& step);
    void apply(const SyncStep& step);
    DbResult<std::int64_t> insert_synced(const CloudEntry& row, const EntryColumns& columns);
    void row_failed(std::string_view line, const std::string& row_id, CloudError error);

    Connection& conn_;
    FieldCipher& cipher_;
    PassWrites* writes_;
    SyncStats& stats_;
    std::optional<SyncedEntryInserter> inserter_;  // prepared at the first insert
    std::optional<CloudError> last_row_failure_;
};

}  // namespace tolvarium
