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

}  // namespace

// Each column is written into a text of its own in one pass over the entries, and the columns are
// then copied out in order. Walking the entries once per member instead reads every entry twenty
// times, and once a large list no longer fits the processor's caches each of those reads is a
// miss: the list's cost then grew faster than the number of entries.
void write_json_columns(JsonWriter& out, const EntryList& list) {
    const auto& members = kEntryMembers<ListedEntry>;
    std::array<std::string, std::tuple_size_v<std::remove_cvref_t<decltype(members)>>> columns;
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
            for (std::string& column : columns) column.reserve(column.size() * list.size() / sampled * 5 / 4);
        }
        for (std::size_t m = 0; m < members.size(); ++m) members[m].write(writers[m], list[i]);
    }
    std::size_t total = 64;
    for (std::size_t m = 0; m < members.size(); ++m) {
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
