#include "cloud/auth/sign_in_hooks.hpp"

#include <mutex>

namespace tolvarium {
namespace {

struct Hooks {
    std::mutex mutex;
    SyncPass sync_pass;
    RemoteRecoveryClear recovery_clear;
};

Hooks& hooks() {
    static Hooks installed;
    return installed;
}

}  // namespace

void set_sync_pass(SyncPass pass) {
    std::lock_guard lock(hooks().mutex);
    hooks().sync_pass = std::move(pass);
}

void set_remote_recovery_clear(RemoteRecoveryClear clear) {
    std::lock_guard lock(hooks().mutex);
    hooks().recovery_clear = std::move(clear);
}

void run_sync_pass(const BackendClient& client, SharedVault& state, const std::string& access_token,
                   const std::string& user_id, std::optional<RemoteListing> early) {
    SyncPass pass;
    {
        std::lock_guard lock(hooks().mutex);
        pass = hooks().sync_pass;
    }
    if (pass) pass(client, state, access_token, user_id, std::move(early));
}

CloudResult<void> clear_remote_recovery_codes(const BackendClient& client, const std::string& access_token,
                                              const std::string& user_id) {
    RemoteRecoveryClear clear;
    {
        std::lock_guard lock(hooks().mutex);
        clear = hooks().recovery_clear;
    }
    if (!clear) return {};
    return clear(client, access_token, user_id);
}

}  // namespace tolvarium
