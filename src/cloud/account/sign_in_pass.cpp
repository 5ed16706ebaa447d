#include "cloud/account/sign_in_pass.hpp"

#include "cloud/account/account.hpp"
#include "cloud/recovery/account_recovery_codes.hpp"
#include "cloud/sync/sync_runners.hpp"

namespace tolvarium {

SignInSyncPass full_sync_pass() {
    return [](const BackendApi& backend, SharedVault& state, const std::string& access_token,
              const std::string& user_id, std::optional<RemoteListing> early) {
        do_sync(state, backend, access_token, user_id, std::move(early));
    };
}

void run_sync_pass(const BackendApi& backend, SharedVault& state, const std::string& access_token,
                   const std::string& user_id, std::optional<RemoteListing> early) {
    const SignInSyncPass& pass = account_of(state).sync_pass;
    if (!pass) return;
    retire_profile_only_recovery_codes(backend, state, access_token, user_id);
    pass(backend, state, access_token, user_id, std::move(early));
}

}  // namespace tolvarium
