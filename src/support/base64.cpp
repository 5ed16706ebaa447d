#include "support/base64.hpp"

#include <array>
#include <fmt/format.h>

namespace tolvarium {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_reverse_table() {
    std::array<int, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kBase64Alphabet[i])] = i;
    return table;
}
constexpr auto kReverse = make_reverse_table();

}  // namespace

void base64_encode_into(std::span<const std::uint8_t> bytes, std::string& out) {
    // Sized once and written through a pointer: the field cipher encodes every field it seals, and
    // growing the text a character at a time cost more than the encoding itself.
    out.resize((bytes.size() + 2) / 3 * 4);
    char* o = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3, o += 4) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        o[0] = kBase64Alphabet[(n >> 18) & 63];
        o[1] = kBase64Alphabet[(n >> 12) & 63];
        o[2] = kBase64Alphabet[(n >> 6) & 63];
        o[3] = kBase64Alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t n = bytes[i] << 16;
        o[0] = kBase64Alphabet[(n >> 18) & 63];
        o[1] = kBase64Alphabet[(n >> 12) & 63];
        o[2] = '=';
        o[3] = '=';
    } else if (rest == 2) {
        const std::uint32_t n = (bytes[i] << 16) | (bytes[i + 1] << 8);
        o[0] = kBase64Alphabet[(n >> 18) & 63];
        o[1] = kBase64Alphabet[(n >> 12) & 63];
        o[2] = kBase64Alphabet[(n >> 6) & 63];
        o[3] = '=';
    }
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    base64_encode_into(bytes, out);
    return out;
}

std::string base64_encode(std::string_view bytes) {
    return base64_encode(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<std::uint8_t>, std::string> base64_decode(std::string_view text) {
    // Symbols first, so that a stray character is reported where it stands.
    std::size_t padding = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '=') {
            ++padding;
            continue;
        }
        if (kReverse[c] < 0 || padding > 0) {
            return std::unexpected(fmt::format("Invalid symbol {}, offset {}.", c, i));
        }
    }
    if (text.size() % 4 == 1 && padding == 0) return std::unexpected("Invalid input length.");
    if (text.size() % 4 != 0 || padding > 2) return std::unexpected("Invalid padding");

    const std::size_t data_symbols = text.size() - padding;
    // One padding symbol leaves three data symbols in the last quantum, two leave two.
    if (padding > 0 && (data_symbols % 4) + padding != 4) return std::unexpected("Invalid padding");

    std::vector<std::uint8_t> out;
    out.reserve(data_symbols * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < data_symbols; ++i) {
        acc = (acc << 6) | static_cast<std::uint32_t>(kReverse[static_cast<unsigned char>(text[i])]);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // Canonical form: the bits of the last symbol that carry no byte must be zero.
    if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
        const std::size_t last = data_symbols - 1;
        return std::unexpected(fmt::format("Invalid last symbol {}, offset {}.",
                                           static_cast<unsigned char>(text[last]), last));
    }
    return out;
}

bool is_canonical_base64(std::string_view text) { return base64_decode(text).has_value(); }

}  // namespace tolvarium
