#include "vault/entry_list_columns.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "support/crypto/wipe.hpp"
#include "vault/entry_json.hpp"

namespace tolvarium {
namespace {

// Entries written before the columns' sizes are judged: enough for a fair share of each member.
constexpr std::size_t kSampledEntries = 256;

constexpr std::size_t kMemberCount = std::tuple_size_v<std::remove_cvref_t<decltype(kEntryMembers<ListedEntry>)>>;
using Columns = std::array<std::string, kMemberCount>;

// The most one member's value of `entry` can take in a column: its longest text with every byte
// escaped as \u00XX (the most any byte takes), its quotes and a comma; or any value that is not text.
std::size_t most_one_value_takes(const ListedEntry& e) {
    std::size_t longest = 0;
    for (std::string_view text : {e.title, e.username, e.password_enc, e.url, e.notes, e.category, e.created_at,
                                  e.updated_at, e.client_updated_at, e.entry_type, e.custom_fields, e.tags}) {
        longest = std::max(longest, text.size());
    }
    for (const auto* text : {&e.cloud_id, &e.synced_at, &e.last_used_at}) {
        if (*text) longest = std::max(longest, (*text)->size());
    }
    return longest * 6 + 32;
}

// Room for `more` bytes in `column` without the string regrowing on its own: a regrowth would
// free the old storage with decrypted text still in it, so it is done here, the old text zeroed.
void make_room(std::string& column, std::size_t more) {
    if (column.capacity() - column.size() >= more) return;
    std::string larger;
    larger.reserve(std::max(column.capacity() * 2, column.size() + more));
    larger.append(column);
    wipe(column);
    column.swap(larger);
}

}  // namespace

// Each column is written into a text of its own in one pass over the entries, and the columns are
// then copied out in order. Walking the entries once per member instead reads every entry twenty
// times, and once a large list no longer fits the processor's caches each of those reads is a
// miss: the list's cost then grew faster than the number of entries.
void write_json_columns(JsonWriter& out, const EntryList& list) {
    const auto& members = kEntryMembers<ListedEntry>;
    Columns columns;
    std::vector<JsonWriter> writers;
    writers.reserve(columns.size());
    for (std::string& column : columns) {
        writers.emplace_back(column);
        writers.back().begin_array();
    }
    const std::size_t sampled = std::min(list.size(), kSampledEntries);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i == sampled) {
            // The first entries' share of each column stands for the rest (and a quarter more),
            // sparing the columns most of their regrowths, each a copy of the column so far.
            for (std::string& column : columns) {
                make_room(column, column.size() * (list.size() - sampled) / sampled * 5 / 4);
            }
        }
        const std::size_t room = most_one_value_takes(list[i]);
        for (std::size_t m = 0; m < members.size(); ++m) {
            make_room(columns[m], room);
            members[m].write(writers[m], list[i]);
        }
    }
    std::size_t total = 64;
    for (std::size_t m = 0; m < members.size(); ++m) {
        make_room(columns[m], 1);
        writers[m].end_array();
        total += members[m].name.size() + 4 + columns[m].size();
    }
    out.reserve(total);
    out.begin_object();
    out.key("columns");
    out.begin_object();
    for (std::size_t m = 0; m < members.size(); ++m) {
        out.key(members[m].name);
        out.raw(columns[m]);
        // The columns held decrypted texts.
        wipe(columns[m]);
    }
    out.end_object();
    out.end_object();
}

}  // namespace tolvarium
