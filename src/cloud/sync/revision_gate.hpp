#pragma once
// The gate in front of an idle sync pass. The backend keeps one revision stamp per account
// (table account_revisions, moved by triggers on every write of the account's rows, its key
// check, its team memberships and its teams' names and keys) and the
// vault file a local revision (moved by triggers on every change of an entry, which also note
// the entry). A pass first reads both and compares them with the record of the last complete
// pass of this file, under the same account and key:
// - both as recorded: nothing can be waiting on either side and the pass ends there, having
//   sent one small request;
// - the account's stamp as recorded, the local one moved: only this device changed something,
//   and the pass decides on the entries changed since, their rows read by id, without listing
//   the account (unless they are more than a listing's page);
// - otherwise the ordinary pass runs, whole.
//
// The record (setting "sync_revision_seen") holds the stamps read *before* the pass plus the
// pass's own writes (pass_writes.hpp): the account's stamp moves by one per row written, and the
// local revision as far as the pass's own transactions moved it. So the pass after one that
// wrote lists nothing when nobody else wrote, while any other writer's change, made before or
// while the pass ran, leaves stamps that differ from the record and is looked at next time.
// It is written only after a pass that ended without errors, so an entry that failed is tried
// again by the next pass; a pass asked for by hand always runs whole but records alike, so the
// idle pass after it need not list again. A sign-in forgets it (forget_sync_revisions), so the
// pass that follows a sign-in always runs whole; a key change always does too, as the record
// names the key it was made under, and so does every pass while a key change is still being
// finished (its journal, key_change_journal.hpp). A stamp that cannot be read (a backend without
// the table, a refused request) also makes the pass run whole.

#include <functional>
#include <optional>
#include <string>

#include "cloud/client/backend_api.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "vault/secret_key.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {

class Vault;

// What the gate found, for the runner that announces the pass (a pass handed `early` leaves it as
// it is). The stamps are read, the pass run and its record written within one turn of the
// vault's pass exclusion (limits.exclusion), so no other pass of the vault writes between them.
struct GateOutcome {
    // The account's stamp differed from the record, or could not be compared with one: another
    // writer (a device, a team's owner) may have changed what this device shows.
    bool account_moved = true;
    // Nothing changed on either side: the stamp's request was all the pass sent.
    bool ended_at_gate = false;
    // Called within the turn once a pass is to run past the gate, before it sends anything more.
    std::function<void()> before_pass;
};

// The account's stamp as the backend answers it: "0" for an account that has none yet; a
// CloudError when it cannot be read.
CloudResult<std::string> read_account_revision(const BackendApi& backend, const std::string& access_token);

// sync_with_cloud behind the gate. A pass handed `early` (the sign-in's own listing) always runs
// whole and records nothing: no stamp was read before that listing.
CloudResult<SyncStats> sync_with_revision_gate(Connection conn, const BackendApi& backend, const SecretKey& key,
                                               const std::string& user_id, const std::string& access_token,
                                               std::optional<RemoteListing> early = std::nullopt,
                                               PassLimits limits = {}, GateOutcome* outcome = nullptr);

// The pass asked for by hand: always whole, it reads the stamps first and records them after
// a complete pass exactly as a gated pass does, so the idle pass after it lists nothing when
// nothing changed since.
CloudResult<SyncStats> sync_whole_recording_revisions(Connection conn, const BackendApi& backend,
                                                      const SecretKey& key, const std::string& user_id,
                                                      const std::string& access_token, PassLimits limits = {},
                                                      GateOutcome* outcome = nullptr);

// Makes the next gated pass on the vault's file run whole. Caller holds the Vault lock.
void forget_sync_revisions(Vault& vault);

// What the last complete pass recorded: its record's text (the same until another pass records)
// and whether another writer had moved the account's stamp since the pass before it (true too
// when no pass before had recorded). None when no pass recorded. Caller holds the Vault lock.
struct RecordedAccountRevision {
    std::string record;
    bool moved_elsewhere = true;
};
std::optional<RecordedAccountRevision> recorded_account_revision(Vault& vault);

}  // namespace tolvarium
