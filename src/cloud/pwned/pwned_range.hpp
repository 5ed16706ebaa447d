#pragma once
// The breached-password range service (k-anonymity): only the first 5 hex digits of a password's
// SHA-1 leave the machine; the reply lists "SUFFIX:COUNT" lines for every known hash with that
// prefix, padded (Add-Padding) with lines of count 0, and the rest is compared here.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/http/http_client.hpp"

namespace tolvarium {

// SHA-1 of the text's bytes as 40 upper-case hex digits.
std::string sha1_hex_upper(std::string_view text);

// An unsigned 32-bit decimal count: an optional "+", then digits only, no overflow.
std::optional<std::uint32_t> parse_pwned_count(std::string_view text);

// Suffix (upper-cased) to count, for every line with a count above 0; a later line replaces an
// earlier one with the same suffix. Lines without ":" or with an unreadable count are skipped.
std::map<std::string, std::uint32_t> parse_pwned_range(std::string_view reply);

// The count of the first line whose suffix equals `suffix` (ASCII case ignored); 0 when none
// does or its count does not read.
std::uint32_t pwned_count_in_range(std::string_view reply, std::string_view suffix);

// Whether the reply holds at least one line of 35 hex digits, a ":" and a count: what every range
// holds (padding lines included), and what a captive portal's page or an empty body never does.
bool looks_like_pwned_range(std::string_view reply);

// What a 2xx reply that is no range is answered with: reading it as one would call any password
// "not breached".
inline constexpr std::string_view kNotARange = "La respuesta del servicio de contraseñas filtradas no es válida";

// GET {pwned_api_base_url}/range/{prefix} with Add-Padding (and User-Agent when given): the
// reply's text. A request that got no reply fails with the client's own text; a refused one
// (status outside 2xx) with "El servicio de contraseñas filtradas no respondió ({status})", since
// a range that was never read says nothing about the password; a 2xx reply that is no range
// (looks_like_pwned_range) with kNotARange.
std::expected<std::string, std::string> fetch_pwned_range(const HttpClient& client, std::string_view prefix,
                                                          std::optional<std::string_view> user_agent = std::nullopt);

}  // namespace tolvarium
