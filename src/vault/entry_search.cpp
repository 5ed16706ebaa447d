#include "vault/entry_search.hpp"

#include <algorithm>
#include <numeric>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "vault/permutation.hpp"

namespace tolvarium {

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

namespace {

// Whether ASCII `text`, lower-cased, contains `lowered`, without building the lowered copy.
bool ascii_contains_lowered(std::string_view text, std::string_view lowered) {
    if (lowered.size() > text.size()) return false;
    for (std::size_t start = 0; start + lowered.size() <= text.size(); ++start) {
        std::size_t k = 0;
        while (k < lowered.size() && ascii_lower(text[start + k]) == lowered[k]) ++k;
        if (k == lowered.size()) return true;
    }
    return false;
}

std::string lower_case_by_icu(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

}  // namespace

std::string lower_case(std::string_view utf8) {
    // Under the full Unicode rules ASCII text lower-cases exactly as A-Z to a-z.
    if (is_ascii(utf8)) {
        std::string out(utf8);
        for (char& c : out) c = ascii_lower(c);
        return out;
    }
    // Outside ASCII, each code point's simple lower-case mapping is its full one, but for U+0130
    // (which lower-cases to two code points) and U+03A3 (whose form depends on the letters around
    // it). Text holding either, or bytes that are not UTF-8, takes the round trip through ICU;
    // the rest (most non-ASCII titles) is mapped code point by code point.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());
    std::string out(utf8.size() + 8, '\0');
    int32_t read = 0;
    int32_t written = 0;
    while (read < length) {
        UChar32 c = 0;
        U8_NEXT(bytes, read, length, c);
        if (c < 0 || c == 0x130 || c == 0x3A3) return lower_case_by_icu(utf8);
        // A lowered code point may take one byte more than its capital (U+023A to U+2C65).
        if (static_cast<std::size_t>(written) + U8_MAX_LENGTH > out.size()) out.resize(out.size() * 2);
        U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(out.data()), written, u_tolower(c));
    }
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string trim_white_space(std::string_view utf8) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const auto length = static_cast<int32_t>(utf8.size());

    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(utf8.substr(static_cast<std::size_t>(begin), static_cast<std::size_t>(end - begin)));
}

bool texts_match_search(std::initializer_list<std::string_view> texts, std::string_view lowered_search) {
    if (lowered_search.empty()) return true;
    for (const std::string_view field : texts) {
        const bool hit = is_ascii(field) ? ascii_contains_lowered(field, lowered_search)
                                         : lower_case(field).find(lowered_search) != std::string::npos;
        if (hit) return true;
    }
    return false;
}

bool entry_matches_search(const Entry& entry, std::string_view lowered_search) {
    return texts_match_search({entry.title, entry.username, entry.url, entry.notes, entry.tags}, lowered_search);
}

void sort_by_title(std::vector<Entry>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) keys.push_back(lower_case(entry.title));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares as unsigned bytes, which is the order of code points for UTF-8.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    move_into_order(entries, order);
}

}  // namespace tolvarium
