#include "cloud/auth/session_expiry.hpp"

#include "cloud/account/stored_session_settings.hpp"
#include "platform/app_handle.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

void clear_cloud_session_settings(Vault& vault) {
    for (const char* key : kStoredSessionSettings) {
        (void)vault.delete_setting(key);
    }
}

bool holds_same_session(const Vault& vault, const CloudSession& session) {
    return vault.session() && vault.session()->user_id == session.user_id &&
           vault.session()->refresh_token == session.refresh_token;
}

namespace {

// Caller holds the Vault lock.
void end_session_locked(Vault& vault) {
    clear_cloud_session_settings(vault);
    vault.clear_session();
    vault.set_sync_status(SyncStatus{SyncState::Error, std::nullopt, "Sesión caducada — vuelve a iniciar sesión"});
    vault.log_access("cloud_session_expired", "");
}

void announce_expiry() { (void)emit_app_event("cloud-session-expired", nullptr); }

}  // namespace

void expire_cloud_session(SharedVault& state) {
    {
        end_session_locked(*state.lock());
    }
    announce_expiry();
}

bool expire_cloud_session_if_current(SharedVault& state, const CloudSession& session) {
    {
        auto vault = state.lock();
        if (!holds_same_session(*vault, session)) return false;
        end_session_locked(*vault);
    }
    announce_expiry();
    return true;
}

bool replace_access_token_if_current(SharedVault& state, const CloudSession& seen, std::string access_token,
                                     const std::string& issued_refresh, const std::function<void(Vault&)>& also) {
    auto vault = state.lock();
    if (!vault->session() || vault->session()->user_id != seen.user_id) return false;
    CloudSession renewed = *vault->session();
    renewed.access_token = std::move(access_token);
    if (!issued_refresh.empty()) {
        // The backend swapped whatever token the session had for this one, a refresh's since
        // `seen` included; the file is written when it still stores one of those.
        const std::string stored = vault->get_setting(kStoredRefreshToken).value_or("");
        if (stored == renewed.refresh_token || stored == seen.refresh_token) {
            (void)vault->set_setting(kStoredRefreshToken, issued_refresh);
        }
        renewed.refresh_token = issued_refresh;
    }
    vault->set_session(std::move(renewed));
    if (also) also(*vault);
    return true;
}

}  // namespace tolvarium
