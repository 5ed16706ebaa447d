#include "commands/recovery_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "cloud/auth/pending_second_factor.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/recovery/recovery_copy.hpp"
#include "cloud/recovery/recovery_record_hold.hpp"
#include "cloud/recovery/recovery_tasks.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "commands/vault_commands.hpp"
#include "support/logging.hpp"
#include "cloud/auth/account_secret.hpp"

namespace tolvarium::commands {
namespace {

// Runs `work` through the blocking runner and answers what it answered, or the runner's failure.
template <typename T>
std::expected<T, std::string> on_blocking_pool(const BlockingRunner& run_blocking,
                                               const std::function<std::expected<T, std::string>()>& work) {
    std::optional<std::expected<T, std::string>> result;
    auto ran = run_blocking([&] { result.emplace(work()); });
    if (!ran) return std::unexpected(ran.error());
    if (!result) return std::unexpected(std::string("la tarea no terminó"));
    return std::move(*result);
}

// The stored account id when a session is held.
std::optional<std::string> session_user(const Vault& vault) {
    if (!vault.session()) return std::nullopt;
    return vault.session()->user_id;
}

constexpr const char* kNoCloudSession = "No hay sesión cloud activa";

// Removes the record a recovery opened the vault with. A code that cannot be used up must not
// have bought an unlock, so on failure the vault is locked again. Takes the Vault lock itself.
std::expected<void, std::string> use_up_recovery_record(SharedVault& state, const RecoveryEntry& record) {
    std::expected<void, std::string> used_up;
    {
        auto vault = state.lock();
        std::vector<RecoveryEntry> current = load_recovery_entries(*vault);
        // A generation while the vault was opening replaced the list: this code is gone already.
        std::erase(current, record);
        used_up = store_recovery_entries(*vault, current);
        if (used_up) {
            vault->log_access("recovery_code_used", fmt::format("{} restantes", current.size()));
            track_event(*vault, "feature_used", {{"name", "recovery_code_used"}, {"remaining", current.size()}});
        }
    }
    if (!used_up) {
        vault_lock(state);
        return std::unexpected(std::move(used_up.error()));
    }
    return {};
}

// Makes the sign-in now waiting for its second factor use up `record` once the factor opened the
// vault. False when no sign-in waits (a lock or another sign-in came first).
bool spend_when_factor_opens(SharedVault& state, const RecoveryEntry& record) {
    const std::optional<CloudSession> session = waiting_second_factor_session(state);
    if (!session) return false;
    std::optional<WaitingSignIn> waiting = take_waiting_sign_in(state, *session);
    if (!waiting) return false;
    waiting->complete = [open = std::move(waiting->complete), record](SharedVault& opened_state,
                                                                    const CloudSession& verified) {
        auto completed = open(opened_state, verified);
        if (!completed) return completed;
        return use_up_recovery_record(opened_state, record);
    };
    hold_for_second_factor(state, std::move(*waiting));
    return true;
}

void upload_copy(SharedVault& state, const std::string& user_id, const std::string& entries_json) {
    auto log = module_logger("recovery");
    auto token = with_session(state);
    if (!token) {
        log->warn("recovery_generate: upload a Supabase falló: {}", token.error());
        return;
    }
    if (auto uploaded = upload_recovery_copy(BackendClient::create(), *token, user_id, entries_json); !uploaded) {
        log->warn("recovery_generate: upload a Supabase falló: {}", uploaded.error().text());
    }
}

}  // namespace

CommandResult<std::vector<std::string>> recovery_generate(const std::string& master_password, SharedVault& state,
                                                          const BlockingRunner& run_blocking) {
    std::optional<SecretKey> unlocked_key;
    std::string salt;
    {
        auto vault = state.lock();
        auto key = vault->require_key();
        if (!key) return std::unexpected(key.error().text());
        unlocked_key = std::move(*key);
        auto stored_salt = vault->get_setting(vault->session() ? "cloud_enc_salt" : "salt");
        if (!stored_salt) {
            return std::unexpected(std::string(vault->session() ? "Falta cloud_enc_salt — vuelve a iniciar sesión"
                                                                : "Vault sin salt — corrupto"));
        }
        salt = std::move(*stored_salt);
    }

    auto typed_key = on_blocking_pool<SecretKey>(
        run_blocking, [&] { return derive_vault_key_task(salt, master_password); });
    if (!typed_key) return std::unexpected(typed_key.error());
    if (!(*typed_key == *unlocked_key)) return std::unexpected(std::string("Contraseña maestra incorrecta"));
    typed_key->wipe();

    auto made = on_blocking_pool<GeneratedRecoveryCodes>(
        run_blocking, [&] { return generate_recovery_codes_task(master_password); });
    if (!made) return std::unexpected(made.error());

    std::optional<std::string> user_id;
    {
        auto vault = state.lock();
        if (auto stored = store_recovery_entries(*vault, made->entries); !stored) return std::unexpected(stored.error());
        vault->log_access("recovery_codes_generated", fmt::format("{} códigos", made->entries.size()));
        track_event(*vault, "feature_used", {{"count", made->entries.size()}, {"name", "recovery_codes_generated"}});
        user_id = session_user(*vault);
    }
    if (user_id) upload_copy(state, *user_id, recovery_entries_json(made->entries));
    return std::move(made->codes);
}

nlohmann::ordered_json to_json(const RecoveredVault& recovered) {
    nlohmann::ordered_json factor = nullptr;
    if (recovered.factor_id) factor = *recovered.factor_id;
    return {{"master_password", recovered.master_password}, {"factor_id", factor}};
}

std::expected<std::optional<std::string>, std::string> unlock_with_recovered_password(
    SharedVault& state, const std::string& master_password, const BlockingRunner& run_blocking) {
    const bool account_vault = !state.lock()->get_setting("cloud_email").value_or("").empty();
    if (account_vault) return restore_session(state, master_password);
    auto unlocked = vault_unlock(master_password, state, UnlockServices{.run_blocking = run_blocking});
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    if (!*unlocked) return std::unexpected(VaultError::wrong_password().text());
    return std::nullopt;
}

CommandResult<RecoveredVault> recovery_unlock(const std::string& code, SharedVault& state,
                                              const BlockingRunner& run_blocking, const RecoveredUnlock& unlock) {
    std::vector<RecoveryEntry> entries = load_recovery_entries(*state.lock());
    if (entries.empty()) return std::unexpected(std::string("No hay códigos de recuperación configurados en este dispositivo"));

    auto opened = on_blocking_pool<OpenedRecoveryEntry>(
        run_blocking, [&] { return verify_recovery_code_task(entries, code); });
    if (!opened) return std::unexpected(opened.error());
    const RecoveryEntry record = entries[opened->position];

    // The list may have changed while the code was tested (a new generation, another recovery),
    // and another recovery may be using the same code right now: go on only with the very record
    // the code opened, still stored and held by this recovery alone.
    const std::optional<RecoveryRecordHold> hold = [&]() -> std::optional<RecoveryRecordHold> {
        auto vault = state.lock();
        std::vector<RecoveryEntry> current = load_recovery_entries(*vault);
        if (std::find(current.begin(), current.end(), record) == current.end()) return std::nullopt;
        return RecoveryRecordHold::take(record);
    }();
    if (!hold) return std::unexpected(std::string(kWrongRecoveryCode));

    // The code is used up only by the unlock it buys: an unlock that fails (the back-off, a
    // password this vault no longer takes, an expired session) leaves it for the next try.
    auto unlocked = unlock ? unlock(state, opened->master_password)
                           : unlock_with_recovered_password(state, opened->master_password, run_blocking);
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));

    if (*unlocked) {
        // The account has a verified second factor: the vault opens only when it is verified,
        // and a user who gives up at that step keeps the code. The waiting sign-in uses it up as
        // it opens the vault.
        if (!spend_when_factor_opens(state, record)) return std::unexpected(std::string(kNoCloudSession));
        return RecoveredVault{std::move(opened->master_password), std::move(*unlocked)};
    }
    if (auto used_up = use_up_recovery_record(state, record); !used_up) return std::unexpected(std::move(used_up.error()));
    return RecoveredVault{std::move(opened->master_password), std::move(*unlocked)};
}

CommandResult<std::string> recovery_unlock_remote(const std::string& email, const std::string& code,
                                                  const BlockingRunner& run_blocking) {
    std::string normalized = normalize_email(email);
    if (normalized.empty()) return std::unexpected(std::string("Falta el email"));
    auto entries = fetch_recovery_copy(normalized);
    if (!entries) return std::unexpected(entries.error().text());
    if (entries->empty()) return std::unexpected(std::string("No hay códigos de recuperación para este email"));
    auto opened = on_blocking_pool<OpenedRecoveryEntry>(
        run_blocking, [&] { return verify_recovery_code_task(*entries, code); });
    if (!opened) return std::unexpected(opened.error());
    return std::move(opened->master_password);
}

CommandResult<void> recovery_clear(SharedVault& state) {
    std::optional<std::string> user_id;
    {
        auto vault = state.lock();
        if (auto deleted = vault->delete_setting(kRecoveryCodesSetting); !deleted) {
            return std::unexpected(deleted.error().text());
        }
        vault->log_access("recovery_codes_cleared", "");
        user_id = session_user(*vault);
    }
    if (!user_id) return {};
    auto token = with_session(state);
    if (!token) return std::unexpected(token.error());
    if (auto cleared = clear_recovery_copy(BackendClient::create(), *token, *user_id); !cleared) {
        module_logger("recovery")->warn("recovery_clear: borrar en Supabase falló: {}", cleared.error().text());
    }
    return {};
}

nlohmann::ordered_json recovery_status(SharedVault& state) {
    std::size_t remaining = load_recovery_entries(*state.lock()).size();
    return {{"active", remaining > 0}, {"remaining", remaining}};
}

void clear_local_recovery_codes(SharedVault& state) { (void)state.lock()->delete_setting(kRecoveryCodesSetting); }

}  // namespace tolvarium::commands
