#pragma once
// Strict standard Base64 (RFC 4648 alphabet, "=" padding).
//
// The decoder accepts only the canonical text: length a multiple of four, padding exactly where
// needed, no white space, and the unused bits of the last symbol zero. Everything else is refused
// with a short English description of the fault, which callers pass on unchanged.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::string_view bytes);
// The same text written into `out`, replacing what it held and reusing its storage.
void base64_encode_into(std::span<const std::uint8_t> bytes, std::string& out);

// Decodes canonical padded Base64; on failure answers the fault, for example "Invalid padding".
std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text);

// True when `text` is canonical padded Base64 (what base64_decode accepts).
bool is_canonical_base64(std::string_view text);

}  // namespace tolvarium
