#pragma once
// Text rules of the entry lists: Unicode lower-casing for search and sort, white-space trimming
// of tags.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "vault/entry.hpp"

namespace tolvarium {

// Whether every byte of `text` is ASCII: its lower-casing is then A-Z to a-z alone.
bool is_ascii(std::string_view text);
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Full Unicode lower-casing (language-neutral: "İ" becomes "i̇", "ẞ" becomes "ß"). Bytes that are
// not UTF-8 become U+FFFD.
std::string lower_case(std::string_view utf8);

// Removes Unicode White_Space characters from both ends.
std::string trim_white_space(std::string_view utf8);

// True when the entry's title, username, url, notes or tags, lower-cased, contains
// `lowered_search` (already lower-cased). An empty search matches every entry.
bool entry_matches_search(const Entry& entry, std::string_view lowered_search);
// The same rule over the searched texts alone (title, username, url, notes, tags, in any order).
bool texts_match_search(std::initializer_list<std::string_view> texts, std::string_view lowered_search);

// Stable sort by lower-cased title, compared byte by byte.
void sort_by_title(std::vector<Entry>& entries);

}  // namespace tolvarium
