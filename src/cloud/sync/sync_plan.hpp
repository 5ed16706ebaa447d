#pragma once
// What one sync pass does with each entry and each remote row, decided as a value: the plan reads
// the pass's snapshot of the local entries, the account's rows and what the pass learnt before
// deciding, and answers the steps. It makes no request and no statement; the pass
// (sync_pass.hpp) carries the steps out and counts them.
//
// Rules the plan keeps:
// - A local entry whose row the listing did not return is asked for alone before anything is
//   decided for it (plan_rechecks): its row may exist (a late insert, a capped listing) and must
//   not be overwritten blindly. An entry whose row could not be asked for is left alone for the
//   pass; a row the backend answered it does not hold is gone.
// - The later client_updated_at wins, deletions included: a remote deletion is applied only when
//   it is later than the local entry; a remote live row later than a trashed entry restores it. A
//   deletion carries the entry's content, so a device that restores it restores the latest
//   version, not its own older one. An invalid time is earlier than any valid one; a tie keeps
//   the local version; a live remote row without a valid time never replaces a local entry, and
//   a local entry is uploaded over a remote row whose time is invalid.
// - Every step that writes a local entry's row, or sends it, is conditional on the client time of
//   the snapshot it was decided from (SyncStep::stamp): a remote change is written only while the
//   local row still has it (an edit made during the pass is kept and uploaded by the next pass);
//   likewise an upload is sent only while the local row still has it (an entry purged meanwhile
//   is not posted from the snapshot).
// - An entry the download steps change, or try to change, is not sent back by the upload steps of
//   the same pass.
// - A remote row that no entry here carries is brought in as a new entry only when it is live.
// - A trashed entry whose remote row is gone forgets its cloud id; one whose remote row is already
//   deleted (and not older) is not sent again; one without a cloud id is never sent. A live entry
//   without a cloud id, or whose row is gone, is posted, under the id it already has when it has
//   one, so a retry after a lost reply can never make a second row.
// - A purged entry's row (its purge record) is flagged deleted with the purge time while it is
//   live, kept away unless it changed after the purge (then it comes back and the record goes),
//   and its record dropped once the account holds no such row, or at once when the entry is still
//   here (its delete failed).
// - An entry that does not open under the pass's key (PassContext::unreadable) is left out of
//   the pass: it is never sent (its content would be ciphertext of ciphertext, or nothing) and no
//   remote row or deletion is written over it, whatever the times, since it may hold the only copy
//   of an edit that opens again once its key is at hand.
// - Re-keying (after a master-password change): a remote row that does not open under the key is
//   replaced by the entry, whatever the times; when both open, the later wins as ever and the
//   losing version's password is kept in the entry's history.
// - A scoped pass (PassScope) decides on the scope's entries alone, against their rows read by
//   id (a row not answered is gone); purge records are looked at as in the whole pass.
//
// Steps point into the snapshot and the listing they were planned from: both outlive the plan.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "cloud/sync/cloud_entry.hpp"
#include "vault/entry.hpp"

namespace tolvarium {

// A pass over some entries only: those a device changed while the account's rows did not move.
// Their rows (and the rows of entries purged here) are read by id instead of listing the account.
struct PassScope {
    std::unordered_set<std::int64_t> entry_ids;
    std::vector<std::string> cloud_ids;
};

// The local entries whose rows the listing did not answer.
struct Rechecks {
    std::vector<std::pair<std::string, std::int64_t>> ask;  // cloud id and entry id: ask for the row alone
    std::unordered_set<std::string> gone;                   // cloud ids known to have no row
};

// `scope`: none for the whole pass.
Rechecks plan_rechecks(std::span<const Entry> snapshot, std::span<const CloudEntry> remote, const PassScope* scope);

// What the pass knows besides the two sides.
struct PassContext {
    const PassScope* scope = nullptr;
    // Purge records as stored: cloud id and purge time.
    std::vector<std::pair<std::string, std::string>> purge_records;
    std::unordered_set<std::string> gone;      // rows the backend holds none of (from the rechecks)
    std::unordered_set<std::int64_t> unknown;  // entries whose row could not be asked for
    std::unordered_set<std::int64_t> unreadable;  // entries that do not open under the pass's key
    bool rekeying = false;
    // While re-keying: whether a remote row opens under the pass's key.
    std::function<bool(const CloudEntry&)> row_opens;
};

enum class SyncStepKind {
    ForgetPurge,    // drop the purge record of `cloud_id`
    Insert,         // bring `row` in as a new local entry
    ApplyRemote,    // write `row`'s content over `local`
    TakeDeletion,   // trash `local` with the content `row`'s deletion carries
    ForgetCloudId,  // `local`'s row is gone: forget its cloud id
    SoftDelete,     // flag `local`'s row deleted, with its content
    Patch,          // send `local` over its row
    Post,           // post `local` as a new row, under `cloud_id` (empty: a fresh id)
    FlagPurged,     // flag `cloud_id`'s row deleted at `purge_time`
};

struct SyncStep {
    SyncStepKind kind;
    const Entry* local = nullptr;     // the snapshot's entry the step was decided from
    const CloudEntry* row = nullptr;  // the remote row it was decided from
    std::string cloud_id;
    std::optional<std::string> stamp;  // the step waits on the local row still having this client time
    std::string purge_time;
    bool forgets_purge = false;          // Insert: the row's purge record goes too
    bool keeps_losing_password = false;  // ApplyRemote, Patch: the losing version's password goes to the history
};

// In the order the pass carries them out.
struct SyncPlan {
    std::vector<SyncStep> before;    // purge records of entries still here
    std::vector<SyncStep> download;  // in listing order, at most one per row
    std::vector<SyncStep> upload;    // in snapshot order, at most one per entry
    std::vector<SyncStep> purges;    // after the uploads
};

// `remote` holds the listing and the rows the rechecks found.
SyncPlan plan_sync_pass(std::span<const Entry> snapshot, std::span<const CloudEntry> remote,
                        const PassContext& context);

}  // namespace tolvarium
