#pragma once
// When an automatic backup is due, from the four automatic-backup settings and the time of the
// last automatic backup. Pure: the caller reads the settings and the clock.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "commands/auto_backup_failure.hpp"
#include "support/rfc3339.hpp"

namespace tolvarium {

inline constexpr std::uint64_t kDefaultAutoBackupIntervalHours = 168;

// The automatic-backup configuration as read from the settings.
struct AutoBackupConfig {
    bool enabled = false;
    std::uint64_t interval_hours = kDefaultAutoBackupIntervalHours;
    std::string dir;
    std::optional<std::string> last_backup;  // auto_backup_last exactly as stored
    std::int32_t preferred_hour = -1;        // 0 to 23, or -1 for none
    // Why the background check has not written a backup since its last failure; none when the
    // last attempt succeeded (auto_backup_failure.hpp).
    std::optional<AutoBackupFailure> failure;

    bool operator==(const AutoBackupConfig&) const = default;
};

// {"enabled", "interval_hours", "dir", "last_backup", "preferred_hour", "failure"}, in that
// order; "failure" is null or the failure's object.
nlohmann::ordered_json to_json(const AutoBackupConfig& config);

// auto_backup_enabled: on only for exactly "true".
bool read_enabled_setting(const std::optional<std::string>& stored);
// auto_backup_interval_hours: an unsigned 64-bit decimal with an optional leading "+"; anything
// else (absent, empty, a sign "-", spaces, overflow) gives 168.
std::uint64_t read_interval_setting(const std::optional<std::string>& stored);
// auto_backup_hour: a signed 32-bit decimal from 0 to 23; anything else gives -1.
std::int32_t read_hour_setting(const std::optional<std::string>& stored);
// How set_auto_backup_config stores the hour: its decimal for 0 to 23, "-1" otherwise.
std::string hour_setting_text(std::int32_t hour);

// The instant of today's (local date of `now`) local time hour:00:00 in the process's time zone,
// when that local time names exactly one instant; nothing inside a daylight-saving gap or overlap.
std::optional<SystemTime> local_today_at(SystemTime now, int hour);

// Whether a backup is due at `now`. `last` is auto_backup_last parsed (absent when it is missing
// or does not parse).
// - Disabled: never due.
// - No preferred hour: due when never backed up, or when the whole hours since `last` (elapsed
//   whole seconds / 3600, truncated) reach the interval.
// - Preferred hour H: the slot is today's H:00 local time, or 86400 s before it while now is
//   earlier; a day whose H:00 falls into a daylight-saving gap or overlap has no slot (not due).
//   Due when never backed up, or when `last` lies before the slot and
//   (slot - last) + 24 h reaches the interval. Any interval size is compared exactly.
bool is_auto_backup_due(const AutoBackupConfig& config, std::optional<SystemTime> last, SystemTime now);

}  // namespace tolvarium
