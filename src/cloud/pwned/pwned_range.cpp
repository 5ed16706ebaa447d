#include "cloud/pwned/pwned_range.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cloud/team/http_status_text.hpp"
#include "support/crypto/hashes.hpp"
#include "support/service_urls.hpp"

namespace tolvarium {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n\f\v";
    auto first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    auto last = text.find_last_not_of(kSpace);
    return text.substr(first, last - first + 1);
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

// Calls `line_fn(suffix, count_text)` for every line holding a ":", both parts trimmed.
template <typename LineFn>
void for_each_range_line(std::string_view reply, LineFn line_fn) {
    while (!reply.empty()) {
        auto end = reply.find('\n');
        std::string_view line = reply.substr(0, end);
        reply = end == std::string_view::npos ? std::string_view{} : reply.substr(end + 1);
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        if (!line_fn(trim(line.substr(0, colon)), trim(line.substr(colon + 1)))) return;
    }
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

bool looks_like_pwned_range(std::string_view reply) {
    bool found = false;
    for_each_range_line(reply, [&](std::string_view suffix, std::string_view count_text) {
        found = suffix.size() == 35 && std::all_of(suffix.begin(), suffix.end(), is_hex_digit) &&
                parse_pwned_count(count_text).has_value();
        return !found;
    });
    return found;
}

std::string sha1_hex_upper(std::string_view text) {
    const Sha1Digest digest = sha1({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    std::string hex;
    for (std::uint8_t byte : digest) hex += fmt::format("{:02X}", byte);
    return hex;
}

std::optional<std::uint32_t> parse_pwned_count(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::map<std::string, std::uint32_t> parse_pwned_range(std::string_view reply) {
    std::map<std::string, std::uint32_t> table;
    for_each_range_line(reply, [&](std::string_view suffix, std::string_view count_text) {
        auto count = parse_pwned_count(count_text);
        if (count && *count > 0) {
            std::string key(suffix);
            for (char& c : key) c = ascii_upper(c);
            table[key] = *count;
        }
        return true;
    });
    return table;
}

std::uint32_t pwned_count_in_range(std::string_view reply, std::string_view suffix) {
    std::uint32_t found = 0;
    for_each_range_line(reply, [&](std::string_view line_suffix, std::string_view count_text) {
        if (!equal_ignoring_ascii_case(line_suffix, suffix)) return true;
        found = parse_pwned_count(count_text).value_or(0);
        return false;
    });
    return found;
}

std::expected<std::string, std::string> fetch_pwned_range(const HttpClient& client, std::string_view prefix,
                                                          std::optional<std::string_view> user_agent) {
    HttpRequest request;
    request.url = pwned_api_base_url() + "/range/" + std::string(prefix);
    request.headers = {{"Add-Padding", "true"}};
    if (user_agent) request.headers.emplace_back("User-Agent", std::string(*user_agent));
    auto reply = client.send(request);
    if (!reply) return std::unexpected(reply.error().text);
    if (!reply->is_success()) {
        return std::unexpected(
            fmt::format("El servicio de contraseñas filtradas no respondió ({})", http_status_text(reply->status)));
    }
    if (!looks_like_pwned_range(reply->body)) return std::unexpected(std::string(kNotARange));
    return std::move(reply->body);
}

}  // namespace tolvarium
