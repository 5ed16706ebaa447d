#include "commands/vault_change_password.hpp"

#include <fmt/format.h>
#include <mutex>
#include <optional>

#include "cloud/telemetry/track_event.hpp"

namespace tolvarium::commands {
namespace {

constexpr const char* kNoSession = "No hay sesión cloud activa";

// The codes were made for the old master password, so none of them may outlive the change.
void delete_local_recovery_codes(SharedVault& state) {
    std::lock_guard lock(state.mutex);
    (void)state.vault.delete_setting("recovery_codes_json");
}

CommandResult<void> change_locally(const std::string& old_password, const std::string& new_password,
                                   SharedVault& state) {
    {
        std::lock_guard lock(state.mutex);
        if (auto changed = state.vault.change_master_password(old_password, new_password); !changed) {
            return std::unexpected(changed.error().text());
        }
    }
    delete_local_recovery_codes(state);
    return {};
}

CommandResult<void> change_with_account(const std::string& old_password, const std::string& new_password,
                                        SharedVault& state, PasswordChangeCloud& cloud) {
    auto token = cloud.with_session(state);
    if (!token) return std::unexpected(std::move(token.error()));

    std::string user_id;
    std::string email;
    {
        std::lock_guard lock(state.mutex);
        if (!state.vault.session) return std::unexpected(std::string(kNoSession));
        user_id = state.vault.session->user_id;
        email = state.vault.session->email;
    }
    {
        std::lock_guard lock(state.mutex);
        if (auto changed = state.vault.change_master_password_cloud(old_password, new_password); !changed) {
            return std::unexpected(changed.error().text());
        }
    }
    if (auto updated = cloud.update_account_password(*token, email, new_password); !updated) {
        return std::unexpected(
            fmt::format("Vault re-cifrado, pero error al actualizar contraseña en Supabase: {}", updated.error().text()));
    }

    delete_local_recovery_codes(state);

    std::optional<std::string> current_user;
    {
        std::lock_guard lock(state.mutex);
        if (state.vault.session) current_user = state.vault.session->user_id;
    }
    if (current_user) {
        if (auto fresh = cloud.with_session(state)) (void)cloud.clear_remote_recovery_codes(*fresh, *current_user);
    }

    cloud.do_sync(state, *token, user_id);

    std::lock_guard lock(state.mutex);
    track_event(state.vault, "feature_used", {{"name", "master_password_changed"}});
    return {};
}

}  // namespace

CommandResult<void> vault_change_password(const std::string& old_password, const std::string& new_password,
                                          SharedVault& state, PasswordChangeCloud& cloud) {
    bool cloud_mode = false;
    {
        std::lock_guard lock(state.mutex);
        cloud_mode = state.vault.session.has_value();
    }
    if (cloud_mode) return change_with_account(old_password, new_password, state, cloud);
    return change_locally(old_password, new_password, state);
}

}  // namespace tolvarium::commands
