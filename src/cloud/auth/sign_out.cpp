#include "cloud/auth/sign_out.hpp"

#include <optional>

#include "cloud/auth/key_change_unlock.hpp"
#include "cloud/client/backend_client.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/logging.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

void sign_out(SharedVault& state) {
    std::optional<std::string> access_token;
    {
        auto vault = state.lock();
        if (vault->session()) access_token = vault->session()->access_token;
    }
    if (access_token) {
        const BackendClient client = BackendClient::create();
        (void)client.send(HttpMethod::Post, client.auth_url("/logout"), *access_token);
    }

    auto vault = state.lock();
    vault->log_access("cloud_logout", "");
    track_event(*vault, "feature_used", {{"name", "cloud_logout"}});
    vault->clear_session();
    forget_held_previous_key();
    vault->set_sync_status(SyncStatus{});
    if (auto switched = switch_to_local_database(*vault); !switched) {
        module_logger("cloud")->warn("cloud_logout: no se pudo volver a vault.db ({})", switched.error());
        // A signed-out state must not stay unlocked on the account's file.
        vault->clear_key();
    }
}

}  // namespace tolvarium
