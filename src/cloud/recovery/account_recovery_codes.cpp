#include "cloud/recovery/account_recovery_codes.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "cloud/client/reply_json.hpp"
#include "cloud/recovery/recovery_copy.hpp"
#include "cloud/recovery/recovery_spending.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "cloud/sync/revision_gate.hpp"
#include "cloud/team/team_requests.hpp"
#include "support/logging.hpp"
#include "vault/key_check.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

// The pass record (recorded_account_revision) after which the count was last read.
constexpr const char* kCountedAtSetting = "recovery_codes_counted_at";

// The records of the profile's copy; none when it is cleared, empty or unreadable.
CloudResult<std::vector<RecoveryEntry>> profile_copy_records(const BackendApi& backend, const std::string& access_token,
                                                             const std::string& user_id) {
    auto reply = require_success(backend.select_profile(access_token, user_id, "recovery_codes_json"),
                                 "leer el perfil de la cuenta");
    if (!reply) return std::unexpected(reply.error());
    auto rows = read_reply_json(reply->body);
    if (!rows || !rows->is_array()) return std::unexpected(CloudError::server("Respuesta ilegible del perfil"));
    for (const auto& row : *rows) {
        const auto copy = row.is_object() ? row.value("recovery_codes_json", nlohmann::json()) : nlohmann::json();
        if (!copy.is_string()) continue;
        if (auto records = parse_recovery_entries(copy.get<std::string>())) return std::move(*records);
        // Unreadable, it opens nothing; it still goes.
        return std::vector<RecoveryEntry>{RecoveryEntry{}};
    }
    return std::vector<RecoveryEntry>();
}

}  // namespace

void retire_profile_only_recovery_codes(const BackendApi& backend, SharedVault& state,
                                        const std::string& access_token, const std::string& user_id) {
    auto log = module_logger("recovery");
    auto copied = profile_copy_records(backend, access_token, user_id);
    if (!copied) {
        log->warn("códigos de la copia del perfil: {}", copied.error().text());
        return;
    }
    if (copied->empty()) return;
    if (auto cleared = clear_profile_recovery_copy(backend, access_token, user_id); !cleared) {
        log->warn("borrar la copia de los códigos del perfil falló: {}", cleared.error().text());
        return;
    }
    auto vault = state.lock();
    (void)vault->set_setting(kRecoveryCodesRenewSetting, "1");
    // Only the file's records that the copy also held are of those codes: records made since
    // (kept as hashes by the account) stay good.
    std::vector<RecoveryEntry> current = load_recovery_entries(*vault);
    std::vector<RecoveryEntry> old;
    for (const auto& record : current) {
        if (std::find(copied->begin(), copied->end(), record) != copied->end()) old.push_back(record);
    }
    if (old.empty()) return;
    std::erase_if(current, [&](const RecoveryEntry& record) {
        return std::find(old.begin(), old.end(), record) != old.end();
    });
    put_aside_old_recovery_entries(*vault, old);
    if (auto stored = store_recovery_entries(*vault, current); !stored) {
        log->warn("apartar los códigos antiguos falló: {}", stored.error());
    }
}

void refresh_account_recovery_codes(const BackendApi& backend, SharedVault& state, const std::string& access_token) {
    auto log = module_logger("recovery");
    const bool owed = state.lock()->get_setting(kRecoveryRetirementOwedSetting).has_value();
    if (owed) {
        if (auto retired = retire_account_recovery_codes(backend, access_token); !retired) {
            log->warn("anular los códigos de recuperación anteriores falló otra vez: {}", retired.error().text());
        } else {
            auto vault = state.lock();
            (void)vault->delete_setting(kRecoveryRetirementOwedSetting);
            set_account_recovery_codes_left(*vault, 0);
        }
    }
    // A spend, a store and a retirement all move the account's stamp: a pass that saw it stand
    // still needs no new count, so an idle minute stays one small request.
    std::optional<RecordedAccountRevision> seen;
    {
        auto vault = state.lock();
        seen = recorded_account_revision(*vault);
        const bool counted = account_recovery_codes_left(*vault).has_value();
        if (!owed && counted && seen && (!seen->moved_elsewhere || vault->get_setting(kCountedAtSetting) == seen->record)) {
            return;
        }
    }
    auto left = fetch_unspent_recovery_codes(backend, access_token);
    if (!left) {
        log->warn("contar los códigos de recuperación falló: {}", left.error().text());
        return;
    }
    auto vault = state.lock();
    set_account_recovery_codes_left(*vault, *left);
    if (seen) (void)vault->set_setting(kCountedAtSetting, seen->record);
}

CloudResult<long long> current_key_epoch_for(const BackendApi& backend, const std::string& access_token,
                                             const std::string& user_id, const SecretKey& key) {
    auto current = fetch_account_key_epoch(backend, access_token, user_id);
    if (!current) return std::unexpected(current.error());
    // An account without a key check yet has had no other key: this one is its first.
    if (current->key_check && !key_matches_check(key, *current->key_check)) {
        return std::unexpected(CloudError::message(kRecoveryCodesNeedCurrentKey));
    }
    return current->epoch;
}

std::vector<RecoveryEntry> load_old_recovery_entries(Vault& vault) {
    auto text = vault.get_setting(kOldRecoveryCodesSetting);
    if (!text) return {};
    return parse_recovery_entries(*text).value_or(std::vector<RecoveryEntry>());
}

void put_aside_old_recovery_entries(Vault& vault, const std::vector<RecoveryEntry>& records) {
    std::vector<RecoveryEntry> old = load_old_recovery_entries(vault);
    for (const auto& record : records) {
        if (std::find(old.begin(), old.end(), record) == old.end()) old.push_back(record);
    }
    if (!old.empty()) (void)vault.set_setting(kOldRecoveryCodesSetting, recovery_entries_json(old));
}

std::optional<std::size_t> account_recovery_codes_left(Vault& vault) {
    auto text = vault.get_setting(kAccountRecoveryCodesLeftSetting);
    if (!text || text->empty() || !std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoull(*text));
}

void set_account_recovery_codes_left(Vault& vault, std::size_t count) {
    (void)vault.set_setting(kAccountRecoveryCodesLeftSetting, std::to_string(count));
}

}  // namespace tolvarium
