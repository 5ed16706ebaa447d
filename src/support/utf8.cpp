#include "support/utf8.hpp"

#include <fmt/format.h>

namespace tolvarium {

std::optional<std::string> utf8_fault(std::string_view bytes) {
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t width = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            width = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            width = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            width = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        } else {
            return fmt::format("invalid utf-8 sequence of 1 bytes from index {}", i);
        }
        // Count the valid continuation bytes; a short sequence at the end is "incomplete".
        std::size_t valid = 1;
        for (; valid < width; ++valid) {
            if (i + valid >= n) return fmt::format("incomplete utf-8 byte sequence from index {}", i);
            const unsigned char b = s[i + valid];
            const unsigned char min = valid == 1 ? lo : 0x80;
            const unsigned char max = valid == 1 ? hi : 0xBF;
            if (b < min || b > max) {
                return fmt::format("invalid utf-8 sequence of {} bytes from index {}", valid, i);
            }
        }
        i += width;
    }
    return std::nullopt;
}

}  // namespace tolvarium
