#pragma once
// The sync pass that ends a sign-in, an unlock through the stored session, a registration or a
// master-password change, as the account flows run it: the sync runners' do_sync. It records its
// own outcome in the sync status and never fails its caller; it is called without the Vault lock
// and makes network calls. `early` is the account's listing when the caller took it ahead.

#include <functional>
#include <optional>
#include <string>

#include "cloud/client/backend_api.hpp"
#include "cloud/sync/sync_pass.hpp"

namespace tolvarium {

class SharedVault;

using SignInSyncPass = std::function<void(const BackendApi& backend, SharedVault& state, const std::string& access_token,
                                          const std::string& user_id, std::optional<RemoteListing> early)>;

// The pass every Account starts with (do_sync).
SignInSyncPass full_sync_pass();

// Runs the pass of the Account of `state` and waits for it; nothing when it has none (a test's
// choice).
void run_sync_pass(const BackendApi& backend, SharedVault& state, const std::string& access_token,
                   const std::string& user_id, std::optional<RemoteListing> early = std::nullopt);

}  // namespace tolvarium
