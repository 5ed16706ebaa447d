#include "commands/vault_change_password.hpp"

#include <fmt/format.h>
#include <mutex>
#include <optional>

#include "cloud/account/account_half.hpp"
#include "cloud/sync/pass_exclusion.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "cloud/recovery/account_recovery_codes.hpp"
#include "commands/recovery_commands.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/key_check.hpp"
#include "vault/unlock_backoff.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::commands {
namespace {

constexpr const char* kNoSession = "No hay sesión cloud activa";
constexpr const char* kRetirementOwed =
    "La contraseña maestra se cambió, pero los códigos de recuperación anteriores no se pudieron anular en la "
    "cuenta; se volverá a intentar en la próxima sincronización. {}";

// The change itself, under the unlock back-off: the old password is checked only while unlocking
// is not blocked, and a wrong one counts as a failed unlock, so the change cannot serve as an
// unthrottled way to test passwords. Only an unlock lowers the count: a right old password just
// takes back its own attempt.
template <typename Change>
CommandResult<void> change_under_backoff(SharedVault& state, Change change) {
    auto vault = state.lock();
    auto admitted = admit_unlock_attempt(*vault, system_wall_time());
    if (!admitted) return std::unexpected(std::move(admitted.error()));
    auto changed = change(*vault);
    if (!changed && changed.error().kind() == VaultError::Kind::WrongPassword) {
        settle_wrong_password(*vault, system_wall_time());
    } else {
        withdraw_unlock_attempt(*vault, *admitted);
    }
    return as_command_result(std::move(changed));
}

// The pass before the change, which brings in what other devices uploaded under the old key. When
// it could not pull, the change does not go on: those rows would stay under the old key, unreadable
// to every device after the change. Answers the refusal's text, or nothing when the pass succeeded.
std::optional<std::string> pull_before_change(SharedVault& state, PasswordChangeCloud& cloud, const std::string& token,
                                              const std::string& user_id) {
    {
        auto vault = state.lock();
        vault->set_sync_status(SyncStatus{SyncState::Syncing, vault->sync_status().last_sync, std::nullopt});
    }
    cloud.do_sync(state, token, user_id);
    const SyncStatus after = state.lock()->sync_status();
    if (after.state == SyncState::Ok) return std::nullopt;
    return fmt::format("No se pudo sincronizar antes del cambio: {}. La contraseña maestra no ha cambiado.",
                       after.error.value_or("sin respuesta"));
}

CommandResult<std::optional<std::string>> change_locally(const std::string& old_password, const std::string& new_password,
                                   SharedVault& state) {
    auto changed = change_under_backoff(
        state, [&](Vault& vault) { return vault.change_master_password(old_password, new_password); });
    if (!changed) return std::unexpected(std::move(changed.error()));
    // The codes were made for the old master password, so none of them may outlive the change.
    clear_local_recovery_codes(state);
    return std::nullopt;
}

CommandResult<std::optional<std::string>> change_with_account(const std::string& old_password, const std::string& new_password,
                                        SharedVault& state, PasswordChangeCloud& cloud) {
    auto token = cloud.with_session(state);
    if (!token) return std::unexpected(std::move(token.error()));

    std::string user_id;
    std::string enc_salt;
    {
        auto vault = state.lock();
        if (!vault->session()) return std::unexpected(std::string(kNoSession));
        user_id = vault->session()->user_id;
        enc_salt = vault->session()->enc_salt;
    }
    // Rows that other devices uploaded since this one last synced are still under the old key,
    // and after the re-encryption nothing here could read them: they would stay unreadable on
    // every device. So a right old password first brings them in, to be re-encrypted with the
    // rest. The check is counted by the back-off like the change itself: unthrottled, whether the
    // pass ran would tell a burst of guesses which one was right.
    std::optional<SecretKey> old_key;
    auto old_password_right = change_under_backoff(state, [&](Vault& vault) -> VaultResult<void> {
        auto derived = derive_vault_key(old_password, enc_salt);
        if (!derived) return std::unexpected(VaultError::crypto(derived.error().text()));
        if (!vault.verify_key(*derived)) return std::unexpected(VaultError::wrong_password());
        old_key = std::move(*derived);
        return {};
    });
    if (!old_password_right) return std::unexpected(std::move(old_password_right.error()));
    if (auto missed = pull_before_change(state, cloud, *token, user_id)) return std::unexpected(std::move(*missed));
    auto new_key = derive_vault_key(new_password, enc_salt);
    if (!new_key) return std::unexpected(std::string(VaultError::crypto(new_key.error().text()).text()));

    CommandResult<void> changed;
    {
        // A running pass holds the key it started with: the change waits for it to end, and a pass
        // that waits for this one finds the new verifier and writes nothing (pass_key_gate.hpp).
        std::lock_guard no_pass_meanwhile(pass_exclusion_of(state).one_at_a_time);
        // The account's key moves first, by compare-and-swap: a second change that raced this one
        // loses here, before anything of this file or of the account changed. From here on the
        // new key opens the old one (the chain), so whatever happens next nothing is sealed for
        // good: this file, if the change stops before it is re-encrypted, is brought under the new
        // key by the next unlock with the new password.
        if (auto published = publish_key_epoch(cloud, *token, user_id, *old_key, *new_key); !published) {
            if (published.error().kind() == CloudError::Kind::Message) return std::unexpected(published.error().text());
            return std::unexpected(fmt::format("No se pudo publicar la nueva clave en la cuenta: {}. La contraseña "
                                               "maestra no ha cambiado.",
                                               published.error().text()));
        }
        changed = change_under_backoff(
            state, [&](Vault& vault) { return vault.change_master_password_cloud(old_password, new_password); });
    }
    if (!changed) return std::unexpected(std::move(changed.error()));
    // From here the journal in the file holds the change: if the account's half fails or never
    // ends, the next unlock with the new password finishes it before any pass.
    if (auto updated = finish_account_half(state, cloud, *token, user_id, key_check_value(*new_key), new_password);
        !updated) {
        return std::unexpected(
            fmt::format("Vault re-cifrado, pero error al actualizar contraseña en Supabase: {}", updated.error().text()));
    }

    // The codes were made for the old master password, so none of them may outlive the change.
    clear_local_recovery_codes(state);

    std::optional<std::string> current_user;
    {
        auto vault = state.lock();
        if (vault->session()) current_user = vault->session()->user_id;
    }
    // The account's codes wrap the old password too. A retirement that does not get through is
    // owed: said in the answer, shown by the panel, and tried again after every pass until the
    // account takes it (refresh_account_recovery_codes), the first being the pass just below.
    std::optional<std::string> notice;
    {
        CloudResult<void> retired = std::unexpected(CloudError::message(kNoSession));
        if (current_user) {
            auto fresh = cloud.with_session(state);
            retired = fresh ? cloud.clear_remote_recovery_codes(*fresh, *current_user)
                            : CloudResult<void>(std::unexpected(CloudError::message(fresh.error())));
        }
        auto vault = state.lock();
        if (!retired) {
            (void)vault->set_setting(kRecoveryRetirementOwedSetting, "1");
            notice = fmt::format(kRetirementOwed, retired.error().text());
        } else {
            set_account_recovery_codes_left(*vault, 0);
        }
    }

    cloud.do_sync(state, *token, user_id);

    track_event(*state.lock(), "feature_used", {{"name", "master_password_changed"}});
    return notice;
}

}  // namespace

CommandResult<std::optional<std::string>> vault_change_password(const std::string& old_password, const std::string& new_password,
                                          SharedVault& state, PasswordChangeCloud& cloud) {
    bool cloud_mode = false;
    {
        auto vault = state.lock();
        // Blocked: refused before anything else, the account's network calls included.
        if (auto refusal = backoff_refusal(*vault, system_wall_time())) return std::unexpected(std::move(*refusal));
        cloud_mode = vault->session().has_value();
    }
    if (cloud_mode) return change_with_account(old_password, new_password, state, cloud);
    return change_locally(old_password, new_password, state);
}

}  // namespace tolvarium::commands
