#include "commands/auto_backup_schedule.hpp"

#include <charconv>
#include <ctime>
#include <set>

namespace tolvarium {
namespace {
__extension__ typedef __int128 Int128;
}  // namespace

nlohmann::ordered_json to_json(const AutoBackupConfig& config) {
    nlohmann::ordered_json out;
    out["enabled"] = config.enabled;
    out["interval_hours"] = config.interval_hours;
    out["dir"] = config.dir;
    out["last_backup"] = config.last_backup ? nlohmann::ordered_json(*config.last_backup) : nullptr;
    out["preferred_hour"] = config.preferred_hour;
    out["failure"] = config.failure ? to_json(*config.failure) : nullptr;
    return out;
}

bool read_enabled_setting(const std::optional<std::string>& stored) { return stored && *stored == "true"; }

namespace {

// Parses the whole text as a decimal of type T, with an optional leading "+" (and "-" when T is
// signed); nothing for any other text or an overflow.
template <typename T>
std::optional<T> parse_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::uint64_t read_interval_setting(const std::optional<std::string>& stored) {
    if (!stored) return kDefaultAutoBackupIntervalHours;
    return parse_decimal<std::uint64_t>(*stored).value_or(kDefaultAutoBackupIntervalHours);
}

std::int32_t read_hour_setting(const std::optional<std::string>& stored) {
    if (!stored) return -1;
    const auto hour = parse_decimal<std::int32_t>(*stored);
    if (!hour || *hour < 0 || *hour > 23) return -1;
    return *hour;
}

std::string hour_setting_text(std::int32_t hour) {
    if (hour < 0 || hour > 23) return "-1";
    return std::to_string(hour);
}

std::optional<SystemTime> local_today_at(SystemTime now, int hour) {
    const std::time_t now_t = std::chrono::system_clock::to_time_t(
        std::chrono::floor<std::chrono::seconds>(now));
    std::tm today{};
    if (!localtime_r(&now_t, &today)) return std::nullopt;

    // The wanted wall-clock time, counted as if it were UTC.
    std::tm wall = today;
    wall.tm_hour = hour;
    wall.tm_min = 0;
    wall.tm_sec = 0;
    const std::time_t wall_secs = timegm(&wall);

    // Every instant whose local time reads as that wall time is the wall time minus one of the
    // zone's offsets near it; a zone changes its offset at most once within a few days.
    std::set<long> offsets;
    for (long shift : {-172800L, -86400L, 0L, 86400L, 172800L}) {
        const std::time_t probe = wall_secs + shift;
        std::tm local{};
        if (localtime_r(&probe, &local)) offsets.insert(local.tm_gmtoff);
    }
    std::set<std::time_t> instants;
    for (long offset : offsets) {
        const std::time_t candidate = wall_secs - offset;
        std::tm local{};
        if (!localtime_r(&candidate, &local)) continue;
        if (local.tm_year == today.tm_year && local.tm_mon == today.tm_mon && local.tm_mday == today.tm_mday &&
            local.tm_hour == hour && local.tm_min == 0 && local.tm_sec == 0) {
            instants.insert(candidate);
        }
    }
    if (instants.size() != 1) return std::nullopt;
    return SystemTime(std::chrono::seconds(*instants.begin()));
}

bool is_auto_backup_due(const AutoBackupConfig& config, std::optional<SystemTime> last, SystemTime now) {
    using namespace std::chrono;
    if (!config.enabled) return false;

    if (config.preferred_hour < 0) {
        if (!last) return true;
        const auto whole_hours = duration_cast<seconds>(now - *last).count() / 3600;
        return whole_hours >= 0 && static_cast<std::uint64_t>(whole_hours) >= config.interval_hours;
    }

    auto slot = local_today_at(now, config.preferred_hour);
    if (!slot) return false;
    if (now < *slot) *slot -= seconds(86400);
    if (!last) return true;
    if (*last >= *slot) return false;
    // In nanoseconds with 128 bits, so that no stored interval can overflow the comparison.
    const Int128 gap = static_cast<Int128>((*slot - *last).count()) + static_cast<Int128>(86400) * 1'000'000'000;
    const Int128 interval = static_cast<Int128>(config.interval_hours) * 3600 * 1'000'000'000;
    return gap >= interval;
}

}  // namespace tolvarium
