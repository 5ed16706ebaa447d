#pragma once
// RFC 3339 UTC time texts as the program writes them.
//
// Format: "YYYY-MM-DDTHH:MM:SS" + an optional fraction of 3, 6 or 9 digits (the fewest that show
// the instant exactly; none when it is zero) + "+00:00".

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

using SystemTime = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

std::string format_rfc3339_utc(SystemTime instant);

// The current time in that form.
std::string now_rfc3339();

// Parses an RFC 3339 text with an explicit offset ("Z" or "+HH:MM"/"-HH:MM"), any fraction length.
// A text without an offset is not a valid time and answers nothing; nor is an instant outside
// what SystemTime holds (roughly the years 1678 to 2261).
std::optional<SystemTime> parse_rfc3339(std::string_view text);

// SQLite's own UTC text "YYYY-MM-DD HH:MM:SS" of an instant (whole seconds).
std::string format_sqlite_utc(SystemTime instant);

}  // namespace tolvarium
