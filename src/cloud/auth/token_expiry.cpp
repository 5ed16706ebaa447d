#include "cloud/auth/token_expiry.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "cloud/client/reply_json.hpp"

namespace tolvarium {
namespace {

// Unpadded Base64url; none for any other text (padding included).
std::optional<std::string> decode_base64url(std::string_view text) {
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        else if (c >= '0' && c <= '9') value = c - '0' + 52;
        else if (c == '-') value = 62;
        else if (c == '_') value = 63;
        else return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    // The leftover bits of the last symbol must be zero, as a canonical encoder writes them.
    if ((buffer & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace

bool token_needs_refresh(std::string_view access_token, std::chrono::system_clock::time_point now) {
    if (access_token.empty()) return true;
    const auto first = access_token.find('.');
    if (first == std::string_view::npos) return false;
    const auto second = access_token.find('.', first + 1);
    if (second == std::string_view::npos || access_token.find('.', second + 1) != std::string_view::npos) return false;
    auto payload = decode_base64url(access_token.substr(first + 1, second - first - 1));
    if (!payload) return false;
    auto claims = read_reply_json(*payload).value_or(nlohmann::json());
    if (!claims.is_object()) return false;
    auto exp = claims.find("exp");
    if (exp == claims.end() || !exp->is_number_integer()) return false;
    if (exp->is_number_unsigned() && exp->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) return false;
    const std::int64_t expires_at = exp->get<std::int64_t>();
    const std::int64_t now_seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // Compared as a difference that cannot overflow for any 64-bit "exp".
    if (expires_at < now_seconds) return true;
    return static_cast<std::uint64_t>(expires_at) - static_cast<std::uint64_t>(now_seconds) <
           static_cast<std::uint64_t>(kRefreshMargin.count());
}

}  // namespace tolvarium
