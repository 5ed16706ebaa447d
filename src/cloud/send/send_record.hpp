#pragma once
// What a send is made of on this side: the payload that is encrypted under the send's own key,
// the share link that carries the row id in its query and the key only in its fragment (so the
// key never reaches the backend or a server log), the lifetime and view limit, and a listed row.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "support/rfc3339.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

// {"password": ..., "note": ...} as compact JSON text, in that order.
std::string send_payload_plaintext(std::string_view password, std::string_view note);

// "{page}?id={id}#key={key}" with the key in URL-safe Base64 without padding (43 characters).
std::string send_share_link(std::string_view share_page, std::string_view id, const SecretKey& key);

// URL-safe Base64 without padding.
std::string base64_url_unpadded(std::span<const std::uint8_t> bytes);

// Hours of life: the requested ones when 2 or more, else 1. The expiry `now` + those hours as
// RFC 3339 UTC text; "La duración del send es demasiado larga" when that instant cannot be
// represented.
std::expected<std::string, std::string> send_expiry(SystemTime now, std::int64_t expires_in_hours);

// The view limit: the requested one when 2 or more, else 1.
std::int64_t send_view_limit(std::int64_t max_views);

// A listed row as {"id", "name", "expires_at", "max_views", "view_count", "created_at"}, every
// member present: texts "" and counts 1 and 0 when the row lacks them or holds another type.
nlohmann::ordered_json send_summary(const nlohmann::json& row);

}  // namespace tolvarium
