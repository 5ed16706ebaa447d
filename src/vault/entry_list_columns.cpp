#include "vault/entry_list_columns.hpp"

#include "vault/entry_json.hpp"

namespace tolvarium {
namespace {

// What one entry's values take in the columns beyond their texts: quotes, commas and the values
// that are not text. A little more than they take, so that the reply is written without regrowing.
constexpr std::size_t kColumnsOverhead = 96;

}  // namespace

void write_json_columns(JsonWriter& out, const EntryList& list) {
    out.reserve(list.text_size() + list.size() * kColumnsOverhead + 512);
    out.begin_object();
    out.key("columns");
    out.begin_object();
    for (const auto& member : kEntryMembers<ListedEntry>) {
        out.key(member.name);
        out.begin_array();
        for (const ListedEntry& entry : list) member.write(out, entry);
        out.end_array();
    }
    out.end_object();
    out.end_object();
}

}  // namespace tolvarium
