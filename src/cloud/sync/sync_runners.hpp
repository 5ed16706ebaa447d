#pragma once
// The runners of the sync pass and the status they record. Each copies the key, the account id
// and the vault file's path out of the Vault state under its lock, opens a second connection on
// that file and runs sync_with_cloud with the lock released; it takes the lock again only to
// record the outcome (and, for trigger_sync, to send its telemetry event).
//
// A runner that set "Syncing" and then cannot open its connection records "Error" with that
// failure, so the status never stays at "Syncing". A pass with entries it could not sync records
// "Error" saying how many (`failed_entries`), with last_sync = its end.
//
// Every pass is bound to one account: its token, the session of the open vault, the key and the
// file all belong to it, checked when the inputs are copied and again before each write; a pass
// that finds another account open (a second sign-in meanwhile) ends without writing.
//
// A pass that changed local rows, or had entries it could not sync, sends the application event
// kEntriesSyncedEvent (no payload), so that the open window reads the list and the status again.
// The statuses a runner records (Syncing, then Ok or Error) are announced, with the Vault lock
// released, by kSyncStatusEvent (no payload): the window reads the status again also after a
// pass that failed without touching a row (a stale key, an unreachable backend). The periodic
// pass is the exception that keeps an idle window idle: it records Syncing at once but
// announces it only once the revision gate lets the pass through, so one that ends at the gate
// (nothing changed on either side) and leaves the state and error as they were announces nothing;
// it moves last_sync alone, silently. A pass that ran
// because the account's stamp moved (another device, a team's owner) and did not fail sends
// kAccountChangedEvent (no payload), so that the window reads its team list again. Without a
// window (a test) the events go nowhere.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "cloud/client/backend_api.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "vault/sync_status.hpp"

namespace tolvarium {

class SharedVault;

inline constexpr const char* kEntriesSyncedEvent = "entries-synced";

inline constexpr const char* kSyncStatusEvent = "sync-status-changed";

inline constexpr const char* kAccountChangedEvent = "account-changed";

// The status as it stands; needs neither key nor session.
SyncStatus get_sync_status(SharedVault& state);

// The on-demand pass: its counters, or "El vault está bloqueado", the text of with_session,
// "No estás conectado a una cuenta cloud", the database's message or the pass's error text.
// Sends sync_complete (uploaded, downloaded, deleted) or sync_failed. It always runs the whole
// pass, and a complete one records the revisions it saw as a gated pass does (revision_gate.hpp).
std::expected<SyncStats, std::string> trigger_sync(SharedVault& state);

// The pass that ends a sign-in, an unlock through the stored session, a registration or a
// master-password change; records Ok / Error (Error clears last_sync); never fails its caller.
// `early` is the account's listing if the caller took it ahead (see sync_with_cloud).
void do_sync(SharedVault& state, const BackendApi& backend, const std::string& access_token,
             const std::string& user_id, std::optional<RemoteListing> early = std::nullopt);

// One cycle of the periodic task: nothing (and no log line) while the vault is locked or no
// session is held; otherwise Syncing, then Ok or Error (which keeps last_sync).
void background_sync_cycle(SharedVault& state);

}  // namespace tolvarium
