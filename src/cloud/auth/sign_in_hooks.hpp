#pragma once
// Work of the sync and recovery modules that the account flows call at fixed points: the sync
// pass that ends a sign-in, an unlock or a password change, and the removal of the backend's copy
// of the recovery codes. Those modules install their functions once at start; until then the
// sync pass does nothing and the removal succeeds without a request.
//
// Both are called without the Vault lock held and may make network calls.

#include <functional>
#include <optional>
#include <string>

#include "cloud/client/backend_client.hpp"
#include "cloud/sync/sync_pass.hpp"

namespace tolvarium {

class SharedVault;

// One synchronisation pass (do_sync): records its own outcome in the sync status; never fails.
// `early` is the account's listing when the caller took it ahead of the pass.
using SyncPass = std::function<void(const BackendClient& client, SharedVault& state, const std::string& access_token,
                                    const std::string& user_id, std::optional<RemoteListing> early)>;
// Clears the backend's copy of the account's recovery codes.
using RemoteRecoveryClear =
    std::function<CloudResult<void>(const BackendClient& client, const std::string& access_token, const std::string& user_id)>;

void set_sync_pass(SyncPass pass);
void set_remote_recovery_clear(RemoteRecoveryClear clear);

// Runs the installed sync pass, if any, and waits for it.
void run_sync_pass(const BackendClient& client, SharedVault& state, const std::string& access_token,
                   const std::string& user_id, std::optional<RemoteListing> early = std::nullopt);
CloudResult<void> clear_remote_recovery_codes(const BackendClient& client, const std::string& access_token,
                                              const std::string& user_id);

}  // namespace tolvarium
