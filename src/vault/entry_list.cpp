#include "vault/entry_list.hpp"

#include <algorithm>
#include <utility>

#include "vault/entry_json.hpp"
#include "vault/entry_search.hpp"
#include "vault/permutation.hpp"

namespace tolvarium {
namespace {

// What one entry's object takes beyond its texts: the names, quotes, commas and the values that
// are not text. A little more than it takes, so that the reply is written without regrowing.
constexpr std::size_t kObjectOverhead = 320;

// The title's sort key, kept in `keys`: ASCII titles (most of them) are lowered straight into it.
std::string_view title_key(std::string_view title, TextArena& keys) {
    if (!is_ascii(title)) return keys.copy(lower_case(title));
    char* out = keys.room(title.size());
    for (std::size_t i = 0; i < title.size(); ++i) out[i] = ascii_lower(title[i]);
    return keys.commit(title.size());
}

}  // namespace

EntryList EntryList::by_title(TextArena texts, std::vector<ListedEntry> entries) {
    TextArena keys;
    std::vector<std::pair<std::string_view, std::size_t>> keyed;
    keyed.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) keyed.emplace_back(title_key(entries[i].title, keys), i);
    // Equal keys keep the statement's order through the index, so the unstable sort is stable here.
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& [key, index] : keyed) order.push_back(index);
    move_into_order(entries, order);
    EntryList list;
    list.texts_ = std::move(texts);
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
