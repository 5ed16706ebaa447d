#include "vault/health_report.hpp"

#include <map>

#include "generator/password_strength.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"
#include "support/crypto/wipe.hpp"

namespace tolvarium {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

bool is_older_than(const std::string& updated_at, std::int64_t max_age_days, SystemTime now) {
    const auto changed = parse_rfc3339(updated_at);
    if (!changed) return false;
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *changed).count();
    return elapsed / kSecondsPerDay > max_age_days;
}

}  // namespace

nlohmann::ordered_json to_json(const HealthReport& report) {
    return {{"total", report.total},
            {"weak_ids", report.weak_ids},
            {"old_ids", report.old_ids},
            {"reused_groups", report.reused_groups}};
}

HealthReport audit_logins(std::span<const AuditedLogin> logins, std::int64_t max_age_days, SystemTime now) {
    HealthReport report;
    report.total = logins.size();
    // Each distinct password maps to its group's index, so the groups keep first-use order.
    std::map<std::string_view, std::size_t> group_of;
    std::vector<std::vector<std::int64_t>> groups;
    for (const AuditedLogin& login : logins) {
        if (is_older_than(login.updated_at, max_age_days, now)) report.old_ids.push_back(login.id);
        if (!login.password) continue;
        if (password_strength(*login.password).score < kWeakScoreBelow) report.weak_ids.push_back(login.id);
        auto [slot, added] = group_of.try_emplace(*login.password, groups.size());
        if (added) groups.emplace_back();
        groups[slot->second].push_back(login.id);
    }
    for (auto& group : groups) {
        if (group.size() >= 2) report.reused_groups.push_back(std::move(group));
    }
    return report;
}

VaultResult<HealthReport> Vault::health_report(std::int64_t max_age_days) {
    return health_report(max_age_days, std::chrono::system_clock::now());
}

VaultResult<HealthReport> Vault::health_report(std::int64_t max_age_days,
                                               std::chrono::system_clock::time_point now) {
    if (!key_) return std::unexpected(VaultError::locked());
    auto entries = statements::select_active_entries(conn_);
    if (!entries) return std::unexpected(VaultError::from_db_error(entries.error()));
    const std::vector<Entry> decrypted = decrypt_entries(std::move(*entries), *key_);

    std::vector<AuditedLogin> logins;
    FieldCipher cipher(*key_);
    for (const Entry& entry : decrypted) {
        if (entry.entry_type != kLoginEntryType) continue;
        AuditedLogin login{entry.id, entry.updated_at, std::nullopt};
        if (!entry.password_enc.empty()) {
            // A password that does not decrypt (another key, damage) is left out of the
            // weak and reused checks without failing the report.
            auto plain = cipher.decrypt(entry.password_enc);
            if (plain) login.password = std::move(*plain);
        }
        logins.push_back(std::move(login));
    }
    HealthReport report = audit_logins(logins, max_age_days, now);
    for (AuditedLogin& login : logins) {
        if (login.password) wipe(*login.password);
    }
    return report;
}

}  // namespace tolvarium
