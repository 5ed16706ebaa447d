#include "cloud/auth/sign_out.hpp"
#include "cloud/account/account.hpp"

#include <optional>

#include "cloud/auth/key_change_unlock.hpp"
#include "cloud/auth/pending_second_factor.hpp"
#include "cloud/client/backend_api.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/logging.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

void sign_out(SharedVault& state) {
    // A sign-in waiting for its second factor ends here too: the user left that step.
    drop_waiting_sign_in(state);
    std::optional<CloudSession> copied;
    KeyTicket copied_at;
    {
        auto vault = state.lock();
        copied = vault->session();
        copied_at = vault->key_ticket();
    }
    if (copied) {
        // This device's session only: the account's other devices stay signed in.
        (void)backend_of(state).sign_out(copied->access_token);
    }

    auto vault = state.lock();
    // A sign-in that finished while the request was out is not undone: the sign-out was for the
    // session it copied. A refresh of that session meanwhile keeps its account and moves no key
    // generation; a sign-in, to this account too, opens the file again and holds a new session.
    const auto& now_held = vault->session();
    const bool same_account = copied ? now_held && now_held->user_id == copied->user_id : !now_held;
    const bool signed_in_again = !vault->is_current(copied_at) && now_held != copied;
    if (!same_account || signed_in_again) return;
    vault->log_access("cloud_logout", "");
    track_event(*vault, "feature_used", {{"name", "cloud_logout"}});
    vault->clear_session();
    forget_held_previous_key(state);
    vault->set_sync_status(SyncStatus{});
    if (auto switched = switch_to_local_database(*vault); !switched) {
        module_logger("cloud")->warn("cloud_logout: no se pudo volver a vault.db ({})", switched.error());
        // A signed-out state must not stay unlocked on the account's file.
        vault->clear_key();
    }
}

}  // namespace tolvarium
