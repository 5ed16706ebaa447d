#pragma once
// sync_with_cloud: one pass that brings the local vault and the account's rows of vault_entries
// together. Download loop (remote changes into the vault), then upload loop (local changes to the
// backend), both deciding on one snapshot of the local entries taken before the download loop.
//
// What to do with each entry and each row is decided by the plan (sync_plan.hpp), from the
// snapshot, the listing and what the pass learnt before deciding; the pass sends the requests,
// writes the statements and counts them. Rules the pass keeps in carrying the plan out:
// - One pass at a time per vault (pass_exclusion.hpp): a pass started while another runs waits
//   for it, never longer than one pass may take (then it fails without writing anything).
// - The listing is read whole before anything is decided (entry_row_requests.hpp), and the rows
//   the plan asks for alone are read before it decides the rest.
// - A step conditional on a snapshot stamp is carried out only while the local row still has it.
// - A remote row that does not decrypt under the key is an error and changes nothing locally. A
//   local entry that does not open under the key (unreadable_entry.hpp) is left out of the pass,
//   neither sent nor written over, and counted (SyncStats::unreadable); one that opens but has a
//   damaged field is an error and is not uploaded.
// - A refused upload (any status outside 200-299) is an error of that entry; the id chosen for a
//   new row is kept, so a retry can never make a second row. An update that reached no row posts
//   the entry again under the same id.
// - New rows go up a few hundred to a request; each row's id is kept before its request and
//   confirmed from the reply. A refused batch is posted again one row at a time under the same
//   ids, so one row the backend refuses does not hold back the others (new_rows_upload.hpp).
// - The pass ends at its deadline (checked before every request) with an error and no local
//   write from a listing it could not finish; and it ends without writing as soon as `bound`
//   says the open vault no longer holds this account.
//
// Never takes the Vault lock itself (`bound` may); owns `conn` and closes it when it ends.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client/backend_api.hpp"
#include "cloud/sync/cloud_entry.hpp"
#include "cloud/sync/entry_row_requests.hpp"
#include "cloud/sync/pass_exclusion.hpp"
#include "cloud/sync/pass_writes.hpp"
#include "cloud/sync/sync_plan.hpp"
#include "vault/secret_key.hpp"
#include "vault/sqlite.hpp"
#include "vault/sync_status.hpp"

namespace tolvarium {

// "SyncStats { uploaded: 2, downloaded: 0, deleted: 1, errors: 0 }"
std::string debug_text(const SyncStats& stats);

// The account's rows as a pass reads them first, taken ahead of the pass: a sign-in lists them
// while the vault key derives. It carries the moment it was asked for, so that the pass can tell
// whether another pass of the vault ended since (whose uploads it would miss).
struct RemoteListing {
    CloudResult<std::vector<CloudEntry>> rows;
    std::chrono::steady_clock::time_point asked_at{};
};

RemoteListing list_remote_entries(const BackendApi& backend, const std::string& access_token);

// How long one pass may take, and so how long a pass waits for another to end: ten backend
// time-outs (300 s; shorter when a test shortened the time-out).
std::chrono::milliseconds pass_time_limit();

struct PassLimits {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + pass_time_limit();
    // True while the open vault still holds the pass's account (session and key); none: always.
    std::function<bool()> bound;
    // None: the whole account.
    const PassScope* scope = nullptr;
    // Where the pass counts its own writes, when the caller wants them.
    PassWrites* writes = nullptr;
    // The vault's exclusion (pass_exclusion_of); none: the pass waits for no other pass and no
    // other waits for it (a test's or a benchmark's lone pass).
    PassExclusion* exclusion = nullptr;
};

// A pass handed `early` (taken with the same token) starts from it, a failed listing included (the
// pass then fails with it, as it would have on its own), unless another pass of the same exclusion
// began or was running since it was asked for: then the pass lists again.
CloudResult<SyncStats> sync_with_cloud(Connection conn, const BackendApi& backend, const SecretKey& key,
                                       const std::string& user_id, const std::string& access_token,
                                       std::optional<RemoteListing> early = std::nullopt, PassLimits limits = {});

// The texts of a pass that ran out of time and of one that found another account open.
inline constexpr const char* kPassTimedOut = "La sincronización superó su tiempo límite";
inline constexpr const char* kPassUnbound = "La cuenta abierta cambió durante la sincronización";

// The failure of a pass, or of one of its requests, that ran out of time.
inline CloudError pass_timed_out() { return CloudError::message(kPassTimedOut); }

}  // namespace tolvarium
