#include "vault/entry_list.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "support/crypto/wipe.hpp"
#include "vault/entry_json.hpp"
#include "vault/entry_search.hpp"
#include "vault/permutation.hpp"

namespace tolvarium {
namespace {

// What one entry's object takes beyond its texts: the names, quotes, commas and the values that
// are not text. A little more than it takes, so that the reply is written without regrowing.
constexpr std::size_t kObjectOverhead = 320;

// A title's sort key: its lowered bytes, padded with zeros to whole 8-byte words, so that keys are
// compared a word at a time instead of through a byte compare for each of the many pairs a sort
// looks at (titles of one service share long beginnings).
struct TitleKey {
    const char* words;    // in the keys' arena
    std::uint32_t size;   // bytes of the lowered title, without the padding
    std::uint32_t index;  // the entry's place in the statement's order
};

constexpr std::size_t kWord = sizeof(std::uint64_t);

// Eight key bytes as a number that orders as they do byte by byte.
std::uint64_t word_at(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, kWord);
    if constexpr (std::endian::native == std::endian::little) word = std::byteswap(word);
    return word;
}

// Byte order of the lowered titles, then the statement's order. The words of the shorter key hold
// all of its bytes; where they all equal the longer key's, the shorter one is its beginning (a
// zero of padding and a zero byte of the title tie there), and comes first.
bool operator<(const TitleKey& a, const TitleKey& b) {
    const std::size_t words = (std::min(a.size, b.size) + kWord - 1) / kWord;
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint64_t left = word_at(a.words + i * kWord), right = word_at(b.words + i * kWord);
        if (left != right) return left < right;
    }
    if (a.size != b.size) return a.size < b.size;
    return a.index < b.index;
}

TitleKey title_key(std::string_view title, std::size_t index, TextArena& keys) {
    std::string lowered;
    if (!is_ascii(title)) title = lowered = lower_case(title);
    TitleKey key{nullptr, static_cast<std::uint32_t>(title.size()), static_cast<std::uint32_t>(index)};
    if (title.empty()) return key;
    const std::size_t padded = (title.size() + kWord - 1) / kWord * kWord;
    char* out = keys.room(padded);
    for (std::size_t i = 0; i < title.size(); ++i) out[i] = ascii_lower(title[i]);
    std::memset(out + title.size(), 0, padded - title.size());
    wipe(lowered);
    key.words = keys.commit(padded).data();
    return key;
}

}  // namespace

EntryList EntryList::by_title(TextArena texts, std::vector<ListedEntry> entries) {
    TextArena keys;
    std::vector<TitleKey> keyed;
    keyed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keyed.push_back(title_key(entries[i].title, i, keys));
    // Equal keys keep the statement's order through the index, so the unstable sort is stable here.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const TitleKey& key : keyed) order.push_back(key.index);
    move_into_order(entries, order);
    EntryList list;
    list.texts_ = std::make_shared<TextArena>(std::move(texts));
    list.entries_ = std::move(entries);
    return list;
}

void write_json(JsonWriter& out, const EntryList& list) {
    out.reserve(list.text_size() + list.size() * kObjectOverhead + 2);
    out.begin_array();
    for (const ListedEntry& entry : list) write_entry_object(out, entry);
    out.end_array();
}

}  // namespace tolvarium
