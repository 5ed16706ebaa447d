#include "support/base32.hpp"

namespace tolvarium {
namespace {

constexpr std::string_view kBase32Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";

int symbol_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= '2' && c <= '7') return c - '2' + 26;
    return -1;
}

}  // namespace

std::string base32_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (std::uint8_t byte : bytes) {
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            text += kBase32Alphabet[(buffer >> bits) & 0x1F];
        }
    }
    if (bits > 0) text += kBase32Alphabet[(buffer << (5 - bits)) & 0x1F];
    while (text.size() % 8 != 0) text += '=';
    return text;
}

std::optional<std::vector<std::uint8_t>> base32_decode(std::string_view text) {
    const std::size_t padding_start = text.find_last_not_of('=') + 1;  // npos + 1 == 0
    const std::string_view symbols = text.substr(0, padding_start);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(symbols.size() * 5 / 8);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : symbols) {
        const int value = symbol_value(c);
        if (value < 0) return std::nullopt;
        buffer = ((buffer << 5) | static_cast<std::uint32_t>(value)) & 0xFFF;  // at most 12 bits pending
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(buffer >> bits));
        }
    }
    return bytes;
}

}  // namespace tolvarium
