// The list's title order, compared a word of eight bytes at a time: it must be exactly the order
// sort_by_title gives, on the titles where words and bytes could disagree.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/entry_list.hpp"
#include "vault/entry_search.hpp"

namespace tolvarium {
namespace {

TEST(EntryListOrder, OrdersTitlesAsSortByTitle) {
    using namespace std::string_literals;
    const std::vector<std::string> titles = {
        "banco central 12", "Banco Central 1",  "banco central 123", "banco central 12",  // ties keep their order
        "bancocen",         "bancoce",          "bancocent",         "",                  // lengths around a word
        "abcdefgh\0\0"s,    "abcdefgh",         "abcdefgh\0"s,      "abcdefg\0"s,        // a zero byte and padding
        "abc\0d"s,          "abc",              "abc\x01",           "ABC",
        "Ñandú",            "ñandu",            "Élite",             "zeta",  "\xc3\xa9lite",  // beyond ASCII
        "aaaaaaaaaaaaaaaaZ", "aaaaaaaaaaaaaaaab", "aaaaaaaaaaaaaaaa",  // equal first words
    };
    std::vector<Entry> expected;
    std::vector<ListedEntry> listed;
    TextArena texts;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        Entry entry;
        entry.id = static_cast<std::int64_t>(i);
        entry.title = titles[i];
        expected.push_back(entry);
        ListedEntry row;
        row.id = entry.id;
        row.title = texts.copy(titles[i]);
        listed.push_back(row);
    }
    sort_by_title(expected);
    const EntryList list = EntryList::by_title(std::move(texts), std::move(listed));
    ASSERT_EQ(list.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list[i].id, expected[i].id) << i << ": '" << list[i].title << "' where '" << expected[i].title << "'";
    }
}

}  // namespace
}  // namespace tolvarium
