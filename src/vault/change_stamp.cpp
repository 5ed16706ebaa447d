#include "vault/change_stamp.hpp"

#include <algorithm>
#include <chrono>

#include "support/program_clock.hpp"
#include "support/rfc3339.hpp"

namespace tolvarium {

std::string stamp_after(std::optional<std::string_view> previous, std::optional<std::string_view> now_text) {
    std::optional<SystemTime> now_given = now_text ? parse_rfc3339(*now_text) : std::nullopt;
    const SystemTime now = now_given ? *now_given : program_now();
    const auto before = previous ? parse_rfc3339(*previous) : std::nullopt;
    if (!before || *before < now) return now_given ? std::string(*now_text) : format_rfc3339_utc(now);
    return format_rfc3339_utc(*before + std::chrono::microseconds(1));
}

namespace {

std::optional<std::string_view> text_argument(sqlite3_value* value) {
    if (sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
    return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

void sql_stamp_after(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const std::string stamp = stamp_after(text_argument(argv[0]), argc > 1 ? text_argument(argv[1]) : std::nullopt);
    sqlite3_result_text(context, stamp.data(), static_cast<int>(stamp.size()), SQLITE_TRANSIENT);
}

}  // namespace

int register_change_stamp(sqlite3* db) {
    for (const int argc : {1, 2}) {
        const int rc = sqlite3_create_function_v2(db, "stamp_after", argc, SQLITE_UTF8, nullptr, &sql_stamp_after,
                                                  nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}

}  // namespace tolvarium
