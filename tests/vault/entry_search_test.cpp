// Searching and sorting the entry list: full Unicode lower-casing on both sides, byte order.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "store_fixture.hpp"
#include "vault/entry_search.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

struct SearchCase {
    const char* name;
    const char* search;
    std::vector<std::string> titles;  // expected, in list order
};

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class EntrySearchTest : public StoreTest, public ::testing::WithParamInterface<SearchCase> {
protected:
    void SetUp() override {
        auto entry = [&](const char* title, const char* username, const char* notes, const char* tags,
                         const char* category = "General") {
            EntryInput input;
            input.title = title;
            input.username = username;
            input.notes = notes;
            input.tags = tags;
            input.category = category;
            input.password = "pw-secret";
            input.custom_fields = R"([{"key":"k","value":"hidden"}])";
            return add(input);
        };
        entry("Émile", "em@x", "", "");
        entry("Straße", "", "calle", "");
        entry("zeta", "", "", "Work,Ärger");
        entry("xnotes", "", "xabcx", "");
        entry("Card", "", "", "", "ÉCOLE");
        entry("İstanbul", "", "", "");
        entry("space here", "", "", "");
        const auto trashed = entry("Émile trashed", "", "", "");
        ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), trashed));
    }
};

TEST_P(EntrySearchTest, FindsAndOrders) {
    auto listed = vault.list_entries(std::nullopt, GetParam().search);
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> titles;
    for (const auto& e : *listed) titles.emplace_back(e.title);
    EXPECT_EQ(titles, GetParam().titles);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EntrySearchTest,
    ::testing::Values(
        // "é" (C3 A9) sorts after every ASCII letter; "İ" lowers to "i" + U+0307.
        SearchCase{"empty_lists_all_by_lowered_title", "",
                   {"Card", "İstanbul", "space here", "Straße", "xnotes", "zeta", "Émile"}},
        SearchCase{"upper_accented_search", "ÉMILE", {"Émile"}},
        SearchCase{"lower_accented_search", "émile", {"Émile"}},
        SearchCase{"no_accent_folding", "emile", {}},
        SearchCase{"sharp_s_in_title", "ß", {"Straße"}},
        SearchCase{"capital_sharp_s_lowers_to_sharp_s", "STRAẞE", {"Straße"}},
        SearchCase{"lowering_is_not_folding", "STRASSE", {}},
        SearchCase{"tag_with_umlaut", "ÄRGER", {"zeta"}},
        SearchCase{"tag_ascii_upper", "WORK", {"zeta"}},
        SearchCase{"notes_substring", "ABC", {"xnotes"}},
        SearchCase{"username", "EM@", {"Émile"}},
        SearchCase{"dotted_capital_i", "İSTANBUL", {"İstanbul"}},
        SearchCase{"plain_i_does_not_match_dotted", "istanbul", {}},
        SearchCase{"category_not_searched", "école", {}},
        SearchCase{"custom_fields_not_searched", "hidden", {}},
        SearchCase{"password_not_searched", "pw-secret", {}},
        SearchCase{"blank_is_not_trimmed", " ", {"space here"}}),
    [](const auto& info) { return std::string(info.param.name); });

class EntrySortTest : public StoreTest {};

TEST_F(EntrySortTest, EqualLoweredTitlesKeepTheStatementOrder) {
    for (const char* t : {"b", "A", "a", "B", "ab", "Émile", "émile", "a"}) add_titled(t);
    auto listed = vault.list_entries(std::nullopt, "");
    ASSERT_TRUE(listed.has_value());
    std::vector<std::string> titles;
    for (const auto& e : *listed) titles.emplace_back(e.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"A", "a", "a", "ab", "b", "B", "Émile", "émile"}));
}

TEST_F(EntrySortTest, CategoryFilterCombinesWithSearch) {
    add_titled("one", "Work");
    add_titled("two", "work");
    add_titled("Work three", "Home");
    auto listed = vault.list_entries(std::string("work"), "");
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].title, "two");
    auto searched = vault.list_entries(std::string("Home"), "WORK");
    ASSERT_TRUE(searched.has_value());
    ASSERT_EQ(searched->size(), 1u);
    EXPECT_EQ((*searched)[0].title, "Work three");
}

struct TrimCase {
    const char* text;
    const char* trimmed;
};

// The list lower-cases most titles without ICU; whatever the text, the answer must be ICU's own
// full lower-casing.
std::string lowered_by_icu(const std::string& utf8) {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    text.toLower(icu::Locale::getRoot());
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string utf8_of(UChar32 c) {
    std::string out;
    icu::UnicodeString(c).toUTF8String(out);
    return out;
}

TEST(LowerCase, EveryCodePointLowersAsIcuLowersIt) {
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (U_IS_SURROGATE(c)) continue;
        const std::string text = "A" + utf8_of(c) + "B";
        ASSERT_EQ(lower_case(text), lowered_by_icu(text)) << "U+" << std::hex << c;
    }
}

TEST(LowerCase, TextsWhoseLoweringDependsOnMoreThanOneCodePoint) {
    const std::vector<std::string> texts = {
        "ΟΔΟΣ ΟΔΟΣ",                       // final and medial sigma
        "ΣΑ Σ",                            // a sigma alone
        "İSTANBUL İ",                      // one capital, two lowered code points
        std::string(40, 'x') + "ȺȺȺȺȺȺȺȺȺȺȺȺȺȺȺȺ",  // each lowered letter a byte longer
        "Ñ\xFF" "A",                       // not UTF-8
        "É\xC3",                           // cut short
        "Á\xED\xA0\x80",                   // an encoded surrogate
    };
    for (const std::string& text : texts) EXPECT_EQ(lower_case(text), lowered_by_icu(text)) << text;
}

TEST(TrimWhiteSpace, RemovesUnicodeSpacesAtBothEndsOnly) {
    const TrimCase cases[] = {
        {"  a b  ", "a b"}, {"\t\n x\r\n", "x"}, {"\xC2\xA0nbsp\xC2\xA0", "nbsp"},  // no-break space
        {"\xE2\x80\x83" "em\xE3\x80\x80", "em"},                                   // em space, ideographic space
        {"   ", ""},        {"", ""},
        {"\xE2\x80\x8Bzw", "\xE2\x80\x8Bzw"},  // zero-width space is not White_Space
    };
    for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace tolvarium::testing
