#include "browser_ext/extension_token.hpp"


#include <array>
#include <cstdint>

#include "support/crypto/secure_random.hpp"
#include "support/crypto/constant_time.hpp"
#include "support/crypto/wipe.hpp"
#include "support/trim_blanks.hpp"

namespace tolvarium {
namespace {

constexpr std::size_t kTokenBytes = 24;
constexpr std::string_view kBearerPrefix = "Bearer ";

std::optional<std::string> first_header_value(const httplib::Headers& headers, const std::string& name) {
    // Names compare case-insensitively; equal names keep their arrival order, so the start of
    // the range is the first occurrence.
    auto [first, end] = headers.equal_range(name);
    if (first == end) return std::nullopt;
    return first->second;
}

bool is_header_text(std::string_view value) {
    for (unsigned char c : value) {
        if (c != '\t' && (c < 32 || c > 126)) return false;
    }
    return true;
}

}  // namespace

std::string generate_extension_token() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::array<std::uint8_t, kTokenBytes> bytes{};
    fill_random(bytes);
    std::string token;
    token.reserve(2 * kTokenBytes);
    for (std::uint8_t byte : bytes) {
        token.push_back(kDigits[byte >> 4]);
        token.push_back(kDigits[byte & 0x0f]);
    }
    wipe(bytes);
    return token;
}

std::optional<std::string> presented_extension_token(const httplib::Headers& headers) {
    auto value = first_header_value(headers, "x-tolvo-token");
    if (!value) value = first_header_value(headers, "authorization");
    if (!value || !is_header_text(*value)) return std::nullopt;
    std::string_view token = *value;
    while (token.starts_with(kBearerPrefix)) token.remove_prefix(kBearerPrefix.size());
    return std::string(trim_blanks(token));
}

bool check_extension_token(const httplib::Headers& headers, Vault& vault) {
    auto presented = presented_extension_token(headers);
    if (!presented) return false;
    auto stored = vault.get_setting(kExtensionTokenSetting);
    if (!stored || stored->empty()) return false;
    return constant_time_equal(*presented, *stored);
}

}  // namespace tolvarium
