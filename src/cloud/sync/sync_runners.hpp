#pragma once
// The runners of the sync pass and the status they record. Each copies the key, the account id
// and the vault file's path out of the Vault state under its lock, opens a second connection on
// that file and runs sync_with_cloud with the lock released; it takes the lock again only to
// record the outcome (and, for trigger_sync, to send its telemetry event).
//
// A runner that set "Syncing" and then cannot open its connection records "Error" with that
// failure, so the status never stays at "Syncing".

#include <expected>
#include <optional>
#include <string>

#include "cloud/client/backend_client.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "vault/sync_status.hpp"

namespace tolvarium {

class SharedVault;

// The status as it stands; needs neither key nor session.
SyncStatus get_sync_status(SharedVault& state);

// The on-demand pass: its counters, or "El vault está bloqueado", the text of with_session,
// "No estás conectado a una cuenta cloud", the database's message or the pass's error text.
// Sends sync_complete (uploaded, downloaded, deleted) or sync_failed.
std::expected<SyncStats, std::string> trigger_sync(SharedVault& state);

// The pass that ends a sign-in, an unlock through the stored session, a registration or a
// master-password change; records Ok / Error (Error clears last_sync); never fails its caller.
// `early` is the account's listing if the caller took it ahead (see sync_with_cloud).
void do_sync(SharedVault& state, const BackendClient& client, const std::string& access_token,
             const std::string& user_id, std::optional<RemoteListing> early = std::nullopt);

// One cycle of the periodic task: nothing (and no log line) while the vault is locked or no
// session is held; otherwise Syncing, then Ok or Error (which keeps last_sync).
void background_sync_cycle(SharedVault& state);

}  // namespace tolvarium
