#pragma once
// The password-health audit of the vault's logins: weak passwords, passwords older than a
// maximum age, and passwords shared by two or more logins.
//
// Only active entries of kind "password" are audited; notes, cards and identities never appear.
// Vault::health_report (declared in vault.hpp) reads and decrypts them, then applies
// audit_logins; it answers Locked or Db ("Error de base de datos: {}") and writes nothing.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "support/rfc3339.hpp"

namespace tolvarium {

struct HealthReport {
    std::uint64_t total = 0;                               // audited logins
    std::vector<std::int64_t> weak_ids;                    // strength score below 40
    std::vector<std::int64_t> old_ids;                     // older than the maximum age
    std::vector<std::vector<std::int64_t>> reused_groups;  // one group per password used twice or more

    bool operator==(const HealthReport&) const = default;
};

// The keys total, weak_ids, old_ids, reused_groups in that order.
nlohmann::ordered_json to_json(const HealthReport& report);

// A score below this is weak.
inline constexpr std::uint32_t kWeakScoreBelow = 40;

// One login as the audit sees it.
struct AuditedLogin {
    std::int64_t id = 0;
    std::string updated_at;               // as stored; a text without an offset never counts as old
    std::optional<std::string> password;  // decrypted; absent when empty or not decryptable
};

// The report over `logins`, in their order. A login is old when the whole days (86400 s,
// truncated toward zero) from its updated_at to `now` exceed `max_age_days`. Logins without a
// password are neither weak nor reused. Groups hold ids in the logins' order and come in the
// order of each password's first use; passwords compare byte for byte.
HealthReport audit_logins(std::span<const AuditedLogin> logins, std::int64_t max_age_days, SystemTime now);

}  // namespace tolvarium
