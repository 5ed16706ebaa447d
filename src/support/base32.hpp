#pragma once
// Base32 of RFC 4648 (alphabet A-Z, 2-7), as authenticator secrets are written.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

// Upper-case Base32 with "=" padding to a multiple of eight characters.
std::string base32_encode(std::span<const std::uint8_t> bytes);

// Decodes upper-case Base32. Trailing "=" padding is optional; the bits of a last, incomplete
// byte are dropped. Lower case, blanks, any other character (the digits 0, 1, 8, 9 included) and
// anything after the padding answer nothing. The empty text decodes to no bytes.
std::optional<std::vector<std::uint8_t>> base32_decode(std::string_view text);

}  // namespace tolvarium
