#pragma once
// What the background check remembers of automatic backups that keep failing: why, since when,
// how many attempts, and when it tries again. It exists so that a failure that lasts (entries
// that do not decrypt, a folder that went away) neither fills the access log, which keeps only
// its last rows, nor stays unseen: the log gets one event per kind of failure until a backup is
// written, the attempts space out from one check to a day, and the panel shows the failure.
// Kept in the vault file (setting "auto_backup_failure"), so it lives and ends with the vault's
// schedule. The caller holds the Vault lock.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/rfc3339.hpp"

namespace tolvarium {

class Vault;

// The setting that keeps the failure.
inline constexpr const char* kAutoBackupFailureSetting = "auto_backup_failure";

// The wait before the attempt after the first failure, doubled after each further one, and the
// longest wait.
inline constexpr std::chrono::seconds kFirstAutoBackupRetry{300};
inline constexpr std::chrono::seconds kLongestAutoBackupRetry{24 * 3600};

struct AutoBackupFailure {
    std::string kind;          // "unreadable_entries", "database", "cipher" or "write"
    std::string detail;        // the failure's text as the access log holds it (ids, never titles)
    std::string since;         // RFC 3339 UTC time of the first failure of this run
    std::uint32_t attempts = 0;
    std::string next_attempt;  // RFC 3339 UTC time before which the check does not try again

    bool operator==(const AutoBackupFailure&) const = default;
};

// {"kind", "detail", "since", "attempts", "next_attempt"}, in that order.
nlohmann::ordered_json to_json(const AutoBackupFailure& failure);

// The stored failure; none when there is none or it cannot be read.
std::optional<AutoBackupFailure> read_auto_backup_failure(Vault& vault);

// The wait after `attempts` failed attempts: 300 s, 600 s, 1200 s, ... at most a day.
std::chrono::seconds auto_backup_retry_wait(std::uint32_t attempts);

// Records one more failed attempt at `now`. Writes the access-log event "auto_backup_error" with
// `detail` only when the kind differs from the stored failure's (or none is stored).
void record_auto_backup_failure(Vault& vault, std::string_view kind, std::string_view detail, SystemTime now);

// A backup was written: forgets the failure, so the next one is logged again.
void clear_auto_backup_failure(Vault& vault);

// True while a stored failure asks the check to wait at `now`.
bool auto_backup_waits_after_failure(Vault& vault, SystemTime now);

}  // namespace tolvarium
