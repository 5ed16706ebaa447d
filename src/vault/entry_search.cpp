#include "vault/entry_search.hpp"

#include <algorithm>
#include <numeric>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace tolvarium {

std::string lower_case(std::string_view utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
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

bool entry_matches_search(const Entry& entry, std::string_view lowered_search) {
    if (lowered_search.empty()) return true;
    for (const std::string* field : {&entry.title, &entry.username, &entry.url, &entry.notes, &entry.tags}) {
        if (lower_case(*field).find(lowered_search) != std::string::npos) return true;
    }
    return false;
}

void sort_by_title(std::vector<Entry>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    for (const auto& entry : entries) keys.push_back(lower_case(entry.title));
    std::vector<std::size_t> order(entries.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // std::string compares as unsigned bytes, which is the order of code points for UTF-8.
    std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (const auto index : order) sorted.push_back(std::move(entries[index]));
    entries = std::move(sorted);
}

}  // namespace tolvarium
