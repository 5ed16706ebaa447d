#include "support/json_writer.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

namespace tolvarium {
namespace {

enum class ByteKind : std::uint8_t { plain, escaped, multibyte };

constexpr std::array<ByteKind, 256> make_byte_kinds() {
    std::array<ByteKind, 256> kinds{};
    for (int c = 0; c < 256; ++c) {
        kinds[c] = c < 0x20 || c == '"' || c == '\\' ? ByteKind::escaped
                   : c >= 0x80                      ? ByteKind::multibyte
                                                    : ByteKind::plain;
    }
    return kinds;
}
constexpr auto kByteKinds = make_byte_kinds();

// Whether any of the eight bytes of `word` needs more than a copy: a control character, the
// quote, the backslash or a byte of a multibyte sequence. It may answer true for a word that needs
// none (the byte loop then finds nothing), never false for one that does.
bool needs_care(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    constexpr std::uint64_t highs = 0x8080808080808080;
    const auto has_zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t below_space = (word - ones * 0x20) & ~word & highs;
    return (below_space | has_zero_byte(word ^ (ones * '"')) | has_zero_byte(word ^ (ones * '\\')) |
            (word & highs)) != 0;
}

// The length of the well-formed UTF-8 sequence starting at s[i] (a byte >= 0x80), or 0 when it is
// not one: the same table the strict decoders use (no overlong forms, no surrogates, nothing
// above U+10FFFF).
std::size_t sequence_length(const unsigned char* s, std::size_t i, std::size_t n) {
    const unsigned char c = s[i];
    std::size_t width = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        width = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        width = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        width = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + width > n) return 0;
    if (s[i + 1] < lo || s[i + 1] > hi) return 0;
    for (std::size_t k = 2; k < width; ++k) {
        if (s[i + k] < 0x80 || s[i + k] > 0xBF) return 0;
    }
    return width;
}

void append_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\f': out += "\\f"; return;
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: {
            constexpr char hex[] = "0123456789abcdef";
            const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
            out.append(code, sizeof code);
        }
    }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    const std::size_t start = out.size();
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    // Most texts of a list (dates, ids, Base64, plain titles) need nothing but their quotes: how
    // far the plain bytes reach is found first, and such a text is written in one piece.
    std::size_t i = 0;
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, s + i, sizeof word);
        if (needs_care(word)) break;
        i += 8;
    }
    while (i < n && kByteKinds[s[i]] == ByteKind::plain) ++i;
    if (i == n) {
        out.resize_and_overwrite(start + n + 2, [&](char* bytes, std::size_t) {
            bytes[start] = '"';
            // An empty view may carry no address at all, which memcpy must not be given.
            if (n != 0) std::memcpy(bytes + start + 1, text.data(), n);
            bytes[start + n + 1] = '"';
            return start + n + 2;
        });
        return;
    }
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet appended, all copied as they are
    while (i < n) {
        // Most of a list's text (its Base64 above all) is plain: it is skipped a word at a time.
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, s + i, sizeof word);
            if (needs_care(word)) break;
            i += 8;
        }
        if (i == n) break;
        switch (kByteKinds[s[i]]) {
            case ByteKind::plain: ++i; break;
            case ByteKind::escaped:
                out.append(text.data() + run, i - run);
                append_escape(out, s[i]);
                run = ++i;
                break;
            case ByteKind::multibyte: {
                const std::size_t width = sequence_length(s, i, n);
                if (width == 0) {
                    // Where exactly the replacement characters go is the tree writer's rule;
                    // such text is rare (a field kept as stored that never was text), so it
                    // writes this one string rather than the rule being copied here.
                    out.resize(start);
                    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                    return;
                }
                i += width;
                break;
            }
        }
    }
    out.append(text.data() + run, n - run);
    out += '"';
}

void JsonWriter::separate() {
    if (after_value_) out_ += ',';
}

void JsonWriter::open(char bracket) {
    separate();
    out_ += bracket;
    after_value_ = false;
}

void JsonWriter::close(char bracket) {
    out_ += bracket;
    after_value_ = true;
}

void JsonWriter::key(std::string_view name) {
    separate();
    out_ += '"';
    out_ += name;
    out_ += "\":";
    after_value_ = false;
}

void JsonWriter::text(std::string_view value) {
    separate();
    append_json_string(out_, value);
    after_value_ = true;
}

void JsonWriter::optional_text(std::optional<std::string_view> value) {
    if (value) {
        text(*value);
    } else {
        null();
    }
}

void JsonWriter::integer(std::int64_t value) {
    separate();
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, end);
    after_value_ = true;
}

void JsonWriter::boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
    after_value_ = true;
}

void JsonWriter::null() {
    separate();
    out_ += "null";
    after_value_ = true;
}

void JsonWriter::raw(std::string_view json) {
    separate();
    out_ += json;
    after_value_ = true;
}

}  // namespace tolvarium
