#include "support/rfc3339.hpp"

#include "support/program_clock.hpp"

#include <charconv>
#include <fmt/format.h>
#include <limits>

namespace tolvarium {
namespace {

using namespace std::chrono;

struct Civil {
    int year;
    unsigned month, day, hour, minute, second;
    long long nanos;
};

Civil to_civil(SystemTime instant) {
    const auto day_point = floor<days>(instant);
    const year_month_day ymd{day_point};
    auto rest = instant - day_point;
    const auto h = duration_cast<hours>(rest);
    rest -= h;
    const auto m = duration_cast<minutes>(rest);
    rest -= m;
    const auto s = duration_cast<seconds>(rest);
    rest -= s;
    return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
            static_cast<unsigned>(h.count()), static_cast<unsigned>(m.count()), static_cast<unsigned>(s.count()),
            static_cast<long long>(duration_cast<nanoseconds>(rest).count())};
}

bool read_digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// `seconds` since the epoch plus `nanos` (0 to 999999999) as SystemTime, or nothing when the
// nanosecond count would overflow. A negative second is counted from the one after it, so the
// earliest instants (whose whole seconds alone would overflow) still read.
std::optional<SystemTime> checked_instant(long long seconds, long long nanos) {
    using limits = std::numeric_limits<long long>;
    constexpr long long kPerSecond = 1'000'000'000;
    if (seconds > limits::max() / kPerSecond || seconds < limits::min() / kPerSecond - 1) return std::nullopt;
    long long total = 0;
    const bool overflow = seconds >= 0 ? __builtin_add_overflow(seconds * kPerSecond, nanos, &total)
                                       : __builtin_add_overflow((seconds + 1) * kPerSecond, nanos - kPerSecond, &total);
    if (overflow) return std::nullopt;
    return SystemTime(nanoseconds{total});
}

}  // namespace

std::string format_rfc3339_utc(SystemTime instant) {
    const Civil c = to_civil(instant);
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour,
                                  c.minute, c.second);
    if (c.nanos != 0) {
        if (c.nanos % 1'000'000 == 0) {
            out += fmt::format(".{:03}", c.nanos / 1'000'000);
        } else if (c.nanos % 1'000 == 0) {
            out += fmt::format(".{:06}", c.nanos / 1'000);
        } else {
            out += fmt::format(".{:09}", c.nanos);
        }
    }
    out += "+00:00";
    return out;
}

std::string now_rfc3339() { return format_rfc3339_utc(program_now()); }

std::string format_sqlite_utc(SystemTime instant) {
    const Civil c = to_civil(instant);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute,
                       c.second);
}

std::optional<SystemTime> parse_rfc3339(std::string_view text) {
    std::size_t pos = 0;
    int y, mo, d, h, mi, s;
    if (!read_digits(text, pos, 4, y) || !expect(text, pos, '-') || !read_digits(text, pos, 2, mo) ||
        !expect(text, pos, '-') || !read_digits(text, pos, 2, d)) {
        return std::nullopt;
    }
    if (pos >= text.size() || (text[pos] != 'T' && text[pos] != 't' && text[pos] != ' ')) return std::nullopt;
    ++pos;
    if (!read_digits(text, pos, 2, h) || !expect(text, pos, ':') || !read_digits(text, pos, 2, mi) ||
        !expect(text, pos, ':') || !read_digits(text, pos, 2, s)) {
        return std::nullopt;
    }
    long long nanos = 0;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            if (digits < 9) nanos = nanos * 10 + (text[pos] - '0');
            ++digits;
            ++pos;
        }
        if (digits == 0) return std::nullopt;
        for (std::size_t i = digits; i < 9; ++i) nanos *= 10;
    }
    if (pos >= text.size()) return std::nullopt;  // no offset: not a valid instant
    int offset_minutes = 0;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const int sign = text[pos] == '-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (!read_digits(text, pos, 2, oh) || !expect(text, pos, ':') || !read_digits(text, pos, 2, om)) {
            return std::nullopt;
        }
        if (oh > 23 || om > 59) return std::nullopt;
        offset_minutes = sign * (oh * 60 + om);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    if (mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 60) return std::nullopt;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    // Whole seconds cannot overflow for four-digit years; the nanosecond count can (it spans only
    // about 1677 to 2262), and an instant outside it is no time this program can hold.
    const long long utc_seconds = static_cast<long long>(sys_days{ymd}.time_since_epoch().count()) * 86'400 +
                                  h * 3'600LL + mi * 60LL + s - offset_minutes * 60LL;
    return checked_instant(utc_seconds, nanos);
}

}  // namespace tolvarium
