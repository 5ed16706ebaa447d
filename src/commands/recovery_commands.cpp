#include "commands/recovery_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/pending_second_factor.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/recovery/account_recovery_codes.hpp"
#include "cloud/recovery/recovery_copy.hpp"
#include "cloud/recovery/recovery_record_hold.hpp"
#include "cloud/recovery/recovery_spending.hpp"
#include "cloud/recovery/recovery_tasks.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "commands/vault_commands.hpp"
#include "vault/field_cipher.hpp"
#include "vault/write_transaction.hpp"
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
std::expected<void, std::string> use_up_recovery_record(SharedVault& state, const RecoveryEntry& record,
                                                       const std::string& code) {
    std::expected<void, std::string> used_up;
    // An account's code is spent on the backend, once for every device: only the use that
    // spends it there goes on.
    const std::string account_email = state.lock()->get_setting(kStoredEmail).value_or("");
    if (!account_email.empty()) {
        auto spent = spend_account_recovery_code(HttpBackendApi::from_environment(), account_email, code);
        if (!spent) {
            std::string refusal = spent.error().text();
            if (refusal == kWrongRecoveryCode) {
                // The code opened a record of this file that the account does not know: one made
                // before the account kept its codes, which can no longer be spent once for all
                // devices. It is put aside and named, so the person makes new codes.
                auto vault = state.lock();
                std::vector<RecoveryEntry> current = load_recovery_entries(*vault);
                std::erase(current, record);
                (void)store_recovery_entries(*vault, current);
                put_aside_old_recovery_entries(*vault, {record});
                (void)vault->set_setting(kRecoveryCodesRenewSetting, "1");
                refusal = kOldRecoveryCodes;
            }
            if (refusal == kRecoveryCodeSpent) {
                // Used on another device: this device forgets the record too.
                auto vault = state.lock();
                std::vector<RecoveryEntry> current = load_recovery_entries(*vault);
                std::erase(current, record);
                (void)store_recovery_entries(*vault, current);
                remember_spent_recovery_code(*vault, code);
            }
            vault_lock(state);
            return std::unexpected(refusal);
        }
        // The count the last pass read has one code fewer now; the next pass reads it again.
        auto vault = state.lock();
        if (auto left = account_recovery_codes_left(*vault); left && *left > 0) set_account_recovery_codes_left(*vault, *left - 1);
    }
    std::size_t remaining = 0;
    {
        auto vault = state.lock();
        // The list is read again and written under the file's write lock, so that of two uses
        // through two connections to the same file only one removes the record.
        auto transaction = WriteTransaction::begin(vault->connection());
        if (!transaction) {
            used_up = std::unexpected(VaultError::from_db_error(transaction.error()).text());
        } else {
            std::vector<RecoveryEntry> current = load_recovery_entries(*vault);
            const bool still_there = std::find(current.begin(), current.end(), record) != current.end();
            // Without an account the file's own list is the only record of the code: gone, it was
            // spent by another use. (A generation meanwhile replaced the list: also gone.)
            if (!still_there && account_email.empty()) {
                used_up = std::unexpected(std::string(kRecoveryCodeSpent));
            } else {
                std::erase(current, record);
                remaining = current.size();
                used_up = store_recovery_entries(*vault, current);
                if (used_up) remember_spent_recovery_code(*vault, code);
                if (used_up) {
                    if (auto committed = transaction->commit(); !committed) {
                        used_up = std::unexpected(VaultError::from_db_error(committed.error()).text());
                    }
                }
            }
        }
        if (used_up) {
            vault->log_access("recovery_code_used", fmt::format("{} restantes", remaining));
            track_event(*vault, "feature_used", {{"name", "recovery_code_used"}, {"remaining", remaining}});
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
bool spend_when_factor_opens(SharedVault& state, const RecoveryEntry& record, const std::string& code) {
    const std::optional<CloudSession> session = waiting_second_factor_session(state);
    if (!session) return false;
    std::optional<WaitingSignIn> waiting = take_waiting_sign_in(state, *session);
    if (!waiting) return false;
    waiting->complete = [open = std::move(waiting->complete), record, code](SharedVault& opened_state,
                                                                          const CloudSession& verified) {
        auto completed = open(opened_state, verified);
        if (!completed) return completed;
        return use_up_recovery_record(opened_state, record, code);
    };
    hold_for_second_factor(state, std::move(*waiting));
    return true;
}

// The account's key epoch when this device's key is the account's current one: codes are made
// only under it, since codes of an older master password recover a password that signs in nowhere.
std::expected<long long, std::string> epoch_of_this_key(SharedVault& state, const std::string& access_token,
                                                        const std::string& user_id) {
    std::optional<SecretKey> key;
    {
        auto vault = state.lock();
        auto held = vault->require_key();
        if (!held) return std::unexpected(held.error().text());
        key = std::move(*held);
    }
    auto epoch = current_key_epoch_for(HttpBackendApi::from_environment(), access_token, user_id, *key);
    key->wipe();
    if (!epoch) return std::unexpected(epoch.error().text());
    return *epoch;
}

// Whether the open file belongs to an account. Caller holds the Vault lock.
bool account_vault(Vault& vault) { return !vault.get_setting(kStoredEmail).value_or("").empty(); }

constexpr const char* kCodesNotStored =
    "No se pudieron guardar los códigos nuevos en la cuenta: los anteriores siguen funcionando. {}";
constexpr const char* kCodesNotRetired = "No se pudieron anular los códigos de la cuenta: siguen funcionando. {}";

// The account's codes become the new ones, stored as hashes with their records, under the key
// epoch of this device's key. The profile's old copy of records goes too (best effort: it is only
// ever cleared). Errors: the refusal's text.
std::expected<void, std::string> store_with_account(SharedVault& state, const std::string& user_id,
                                                    const GeneratedRecoveryCodes& made) {
    auto token = with_session(state);
    if (!token) return std::unexpected(std::move(token.error()));
    auto epoch = epoch_of_this_key(state, *token, user_id);
    if (!epoch) return std::unexpected(std::move(epoch.error()));
    const HttpBackendApi backend = HttpBackendApi::from_environment();
    if (auto stored = store_account_recovery_codes(backend, *token, made.codes, made.entries, *epoch,
                                                   "subir códigos de recuperación");
        !stored) {
        return std::unexpected(stored.error().text());
    }
    if (auto cleared = clear_profile_recovery_copy(backend, *token, user_id); !cleared) {
        module_logger("recovery")->warn("recovery_confirm: borrar la copia antigua falló: {}", cleared.error().text());
    }
    return {};
}

}  // namespace

CommandResult<std::vector<std::string>> recovery_generate(const std::string& master_password, SharedVault& state,
                                                          const BlockingRunner& run_blocking) {
    std::optional<SecretKey> unlocked_key;
    std::optional<std::string> user_id;
    std::string salt;
    {
        auto vault = state.lock();
        auto key = vault->require_key();
        if (!key) return std::unexpected(key.error().text());
        unlocked_key = std::move(*key);
        user_id = session_user(*vault);
        auto stored_salt = vault->get_setting(vault->session() ? kStoredEncSalt : "salt");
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
    unlocked_key->wipe();

    if (user_id) {
        // Refused before any code is shown: the person would keep a sheet that can never be stored.
        auto token = with_session(state);
        if (!token) return std::unexpected(std::move(token.error()));
        if (auto epoch = epoch_of_this_key(state, *token, *user_id); !epoch) return std::unexpected(std::move(epoch.error()));
    }

    auto made = on_blocking_pool<GeneratedRecoveryCodes>(
        run_blocking, [&] { return generate_recovery_codes_task(master_password); });
    if (!made) return std::unexpected(made.error());

    // The new codes wait, sealed under the vault's key, until the person confirms having saved
    // them: until then the old ones stay good, and a lock before the confirmation loses nothing.
    {
        auto vault = state.lock();
        auto key = vault->require_key();
        if (!key) return std::unexpected(key.error().text());
        auto sealed = encrypt_field(nlohmann::json(made->codes).dump(), *key);
        if (!sealed) return std::unexpected(sealed.error());
        const nlohmann::json pending = {{"codes", *sealed}, {"entries", recovery_entries_json(made->entries)}};
        if (auto stored = vault->set_setting(kPendingRecoveryCodesSetting, pending.dump()); !stored) {
            return std::unexpected(stored.error().text());
        }
        vault->log_access("recovery_codes_generated", fmt::format("{} códigos", made->entries.size()));
        track_event(*vault, "feature_used", {{"count", made->entries.size()}, {"name", "recovery_codes_generated"}});
    }
    return std::move(made->codes);
}

namespace {

// The codes waiting for confirmation with their records; none when there are none. Caller holds
// the Vault lock; the vault must be unlocked (the codes are sealed under its key).
std::expected<std::optional<GeneratedRecoveryCodes>, std::string> pending_codes(Vault& vault) {
    auto key = vault.require_key();
    if (!key) return std::unexpected(key.error().text());
    auto text = vault.get_setting(kPendingRecoveryCodesSetting);
    if (!text || text->empty()) return std::optional<GeneratedRecoveryCodes>();
    const auto pending = nlohmann::json::parse(*text, nullptr, false);
    if (!pending.is_object() || !pending.value("codes", nlohmann::json()).is_string() ||
        !pending.value("entries", nlohmann::json()).is_string()) {
        return std::unexpected(std::string("Códigos nuevos ilegibles: genéralos de nuevo"));
    }
    auto opened = decrypt_field(pending["codes"].get<std::string>(), *key);
    auto entries = parse_recovery_entries(pending["entries"].get<std::string>());
    const auto codes = opened ? nlohmann::json::parse(*opened, nullptr, false) : nlohmann::json();
    if (!codes.is_array() || !entries || codes.size() != entries->size()) {
        return std::unexpected(std::string("Códigos nuevos ilegibles: genéralos de nuevo"));
    }
    GeneratedRecoveryCodes made;
    for (const auto& code : codes) made.codes.push_back(code.is_string() ? code.get<std::string>() : "");
    made.entries = std::move(*entries);
    return std::optional<GeneratedRecoveryCodes>(std::move(made));
}

}  // namespace

CommandResult<std::vector<std::string>> recovery_pending(SharedVault& state) {
    auto vault = state.lock();
    auto pending = pending_codes(*vault);
    if (!pending) return std::unexpected(pending.error());
    if (!*pending) return std::vector<std::string>();
    return std::move((*pending)->codes);
}

CommandResult<void> recovery_confirm(SharedVault& state) {
    std::optional<GeneratedRecoveryCodes> made;
    std::optional<std::string> user_id;
    bool of_account = false;
    {
        auto vault = state.lock();
        auto pending = pending_codes(*vault);
        if (!pending) return std::unexpected(pending.error());
        if (!*pending) return std::unexpected(std::string("No hay códigos nuevos por confirmar"));
        made = std::move(**pending);
        user_id = session_user(*vault);
        of_account = account_vault(*vault);
    }
    // Done only once the account holds them: until then the old sheet stays good everywhere and
    // the new codes wait, to be confirmed again.
    if (of_account && !user_id) return std::unexpected(fmt::format(kCodesNotStored, kNoCloudSession));
    if (user_id) {
        if (auto stored = store_with_account(state, *user_id, *made); !stored) {
            if (stored.error() == kRecoveryCodesNeedCurrentKey) return std::unexpected(std::move(stored.error()));
            return std::unexpected(fmt::format(kCodesNotStored, stored.error()));
        }
    }
    auto vault = state.lock();
    if (auto stored = store_recovery_entries(*vault, made->entries); !stored) return std::unexpected(stored.error());
    (void)vault->delete_setting(kPendingRecoveryCodesSetting);
    (void)vault->delete_setting(kRecoveryCodesRenewSetting);
    (void)vault->delete_setting(kOldRecoveryCodesSetting);
    if (user_id) set_account_recovery_codes_left(*vault, made->entries.size());
    return {};
}

nlohmann::ordered_json to_json(const RecoveredVault& recovered) {
    nlohmann::ordered_json factor = nullptr;
    if (recovered.factor_id) factor = *recovered.factor_id;
    return {{"master_password", recovered.master_password}, {"factor_id", factor}};
}

std::expected<std::optional<std::string>, std::string> unlock_with_recovered_password(
    SharedVault& state, const std::string& master_password, const BlockingRunner& run_blocking) {
    const bool account_vault = !state.lock()->get_setting(kStoredEmail).value_or("").empty();
    if (account_vault) return restore_session(state, master_password);
    auto unlocked = vault_unlock(master_password, state, UnlockServices{.run_blocking = run_blocking});
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));
    if (!*unlocked) return std::unexpected(VaultError::wrong_password().text());
    return std::nullopt;
}

CommandResult<RecoveredVault> recovery_unlock(const std::string& code, SharedVault& state,
                                              const BlockingRunner& run_blocking, const RecoveredUnlock& unlock) {
    std::vector<RecoveryEntry> entries;
    std::vector<RecoveryEntry> old;
    bool spent_here = false;
    {
        auto vault = state.lock();
        entries = load_recovery_entries(*vault);
        old = load_old_recovery_entries(*vault);
        spent_here = recovery_code_was_spent_here(*vault, code);
    }
    if (spent_here) return std::unexpected(std::string(kRecoveryCodeSpent));
    if (entries.empty() && old.empty()) {
        return std::unexpected(std::string("No hay códigos de recuperación configurados en este dispositivo"));
    }

    // The old records are tried last, only to name an old code for what it is.
    std::vector<RecoveryEntry> tried = entries;
    tried.insert(tried.end(), old.begin(), old.end());
    auto opened = on_blocking_pool<OpenedRecoveryEntry>(
        run_blocking, [&] { return verify_recovery_code_task(tried, code); });
    if (!opened) return std::unexpected(opened.error());
    if (opened->position >= entries.size()) return std::unexpected(std::string(kOldRecoveryCodes));
    const RecoveryEntry record = entries[opened->position];

    // The list may have changed while the code was tested (a new generation, another recovery),
    // and another recovery may be using the same code right now: go on only with the very record
    // the code opened, still stored and held by this recovery alone.
    // A record gone meanwhile was used (this device remembers the codes it spent) or replaced by
    // new codes; a record another recovery holds is being used right now.
    std::string refusal = kRecoveryCodeSpent;
    const std::optional<RecoveryRecordHold> hold = [&]() -> std::optional<RecoveryRecordHold> {
        auto vault = state.lock();
        std::vector<RecoveryEntry> current = load_recovery_entries(*vault);
        if (std::find(current.begin(), current.end(), record) == current.end()) {
            if (!recovery_code_was_spent_here(*vault, code)) refusal = kRecoveryCodeRetired;
            return std::nullopt;
        }
        return RecoveryRecordHold::take(state, record);
    }();
    if (!hold) return std::unexpected(refusal);

    // The code is used up only by the unlock it buys: an unlock that fails (the back-off, a
    // password this vault no longer takes, an expired session) leaves it for the next try.
    auto unlocked = unlock ? unlock(state, opened->master_password)
                           : unlock_with_recovered_password(state, opened->master_password, run_blocking);
    if (!unlocked) return std::unexpected(std::move(unlocked.error()));

    if (*unlocked) {
        // The account has a verified second factor: the vault opens only when it is verified,
        // and a user who gives up at that step keeps the code. The waiting sign-in uses it up as
        // it opens the vault.
        if (!spend_when_factor_opens(state, record, code)) return std::unexpected(std::string(kNoCloudSession));
        return RecoveredVault{std::move(opened->master_password), std::move(*unlocked)};
    }
    if (auto used_up = use_up_recovery_record(state, record, code); !used_up) return std::unexpected(std::move(used_up.error()));
    return RecoveredVault{std::move(opened->master_password), std::move(*unlocked)};
}

CommandResult<std::string> recovery_unlock_remote(const std::string& email, const std::string& code,
                                                  const BlockingRunner& run_blocking) {
    std::string normalized = normalize_email(email);
    if (normalized.empty()) return std::unexpected(std::string("Falta el email"));
    // Spent on the backend first: of concurrent uses of one code, on any devices, one gets its record.
    auto record = spend_account_recovery_code(HttpBackendApi::from_environment(), normalized, code);
    if (!record) return std::unexpected(record.error().text());
    auto opened = on_blocking_pool<OpenedRecoveryEntry>(
        run_blocking, [&] { return verify_recovery_code_task({*record}, code); });
    if (!opened) return std::unexpected(opened.error());
    return std::move(opened->master_password);
}

CommandResult<void> recovery_clear(SharedVault& state) {
    std::optional<std::string> user_id;
    bool of_account = false;
    {
        auto vault = state.lock();
        user_id = session_user(*vault);
        of_account = account_vault(*vault);
    }
    // The account's codes first: a person clears codes because a sheet was lost, so the records
    // here go only once no device can spend those codes any more.
    if (of_account && !user_id) return std::unexpected(fmt::format(kCodesNotRetired, kNoCloudSession));
    if (user_id) {
        auto token = with_session(state);
        if (!token) return std::unexpected(fmt::format(kCodesNotRetired, token.error()));
        const HttpBackendApi backend = HttpBackendApi::from_environment();
        if (auto retired = retire_account_recovery_codes(backend, *token); !retired) {
            return std::unexpected(fmt::format(kCodesNotRetired, retired.error().text()));
        }
        if (auto cleared = clear_profile_recovery_copy(backend, *token, *user_id); !cleared) {
            module_logger("recovery")->warn("recovery_clear: borrar en Supabase falló: {}", cleared.error().text());
        }
    }
    auto vault = state.lock();
    if (auto deleted = vault->delete_setting(kRecoveryCodesSetting); !deleted) return std::unexpected(deleted.error().text());
    vault->log_access("recovery_codes_cleared", "");
    if (user_id) set_account_recovery_codes_left(*vault, 0);
    return {};
}

nlohmann::ordered_json recovery_status(SharedVault& state) {
    auto vault = state.lock();
    // An account's codes are counted where they are spent: another device's spend or change shows
    // here after the next pass.
    std::size_t remaining = load_recovery_entries(*vault).size();
    if (account_vault(*vault)) remaining = account_recovery_codes_left(*vault).value_or(remaining);
    const bool pending = !vault->get_setting(kPendingRecoveryCodesSetting).value_or("").empty();
    return {{"active", remaining > 0},
            {"remaining", remaining},
            {"pending", pending},
            {"renew", vault->get_setting(kRecoveryCodesRenewSetting).has_value()},
            {"retirement_owed", vault->get_setting(kRecoveryRetirementOwedSetting).has_value()}};
}

void clear_local_recovery_codes(SharedVault& state) {
    auto vault = state.lock();
    (void)vault->delete_setting(kRecoveryCodesSetting);
    (void)vault->delete_setting(kPendingRecoveryCodesSetting);  // they wrap the old password too
}

}  // namespace tolvarium::commands
