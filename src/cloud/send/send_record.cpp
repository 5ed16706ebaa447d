#include "cloud/send/send_record.hpp"

#include <limits>

#include "cloud/team/team_requests.hpp"
#include "support/base64.hpp"

namespace tolvarium {
namespace {

std::int64_t integer_member(const nlohmann::json& row, const char* key, std::int64_t fallback) {
    if (!row.is_object() || !row.contains(key)) return fallback;
    const auto& value = row[key];
    if (value.is_number_integer() && value.is_number_unsigned()) {
        auto number = value.get<std::uint64_t>();
        return number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(number)
                   : fallback;
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return fallback;
}

}  // namespace

std::string send_payload_plaintext(std::string_view password, std::string_view note) {
    nlohmann::ordered_json payload = {{"password", password}, {"note", note}};
    return payload.dump();
}

std::string base64_url_unpadded(std::span<const std::uint8_t> bytes) {
    std::string text = base64_encode(bytes);
    while (!text.empty() && text.back() == '=') text.pop_back();
    for (char& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return text;
}

std::string send_share_link(std::string_view share_page, std::string_view id, const SecretKey& key) {
    return std::string(share_page) + "?id=" + std::string(id) + "#key=" + base64_url_unpadded(key.bytes());
}

std::expected<std::string, std::string> send_expiry(SystemTime now, std::int64_t expires_in_hours) {
    std::int64_t hours = expires_in_hours >= 2 ? expires_in_hours : 1;
    auto room = std::chrono::duration_cast<std::chrono::hours>(SystemTime::max() - now).count();
    if (hours > room) return std::unexpected(std::string("La duración del send es demasiado larga"));
    return format_rfc3339_utc(now + std::chrono::hours(hours));
}

std::int64_t send_view_limit(std::int64_t max_views) { return max_views >= 2 ? max_views : 1; }

nlohmann::ordered_json send_summary(const nlohmann::json& row) {
    return {{"id", read_json_string(row, "id")},
            {"name", read_json_string(row, "name")},
            {"expires_at", read_json_string(row, "expires_at")},
            {"max_views", integer_member(row, "max_views", 1)},
            {"view_count", integer_member(row, "view_count", 0)},
            {"created_at", read_json_string(row, "created_at")}};
}

}  // namespace tolvarium
