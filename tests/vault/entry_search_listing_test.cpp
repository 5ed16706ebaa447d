// The searched list decides on each raw row before building it; whatever the stored rows hold, it
// must list exactly what decrypting every entry and then filtering and sorting would list.

#include <gtest/gtest.h>

#include <algorithm>

#include "store_fixture.hpp"
#include "vault/entry_search.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

class SearchedListing : public testing::StoreTest {
protected:
    void SetUp() override {
        auto login = [](std::string title, std::string user, std::string url, std::string notes, std::string tags,
                        std::string category = "General") {
            EntryInput input;
            input.title = std::move(title);
            input.username = std::move(user);
            input.url = std::move(url);
            input.notes = std::move(notes);
            input.tags = std::move(tags);
            input.category = std::move(category);
            input.custom_fields = R"([{"key":"banco","value":"banco"}])";  // never searched
            return input;
        };
        add(login("Banco Norte", "ana", "https://norte.example", "", ""));
        add(login("correo", "BANCO.user", "", "", "", "Trabajo"));
        add(login("Tienda", "", "https://banco-tienda.example", "", ""));
        add(login("Foro", "", "", "cuenta del banco vieja", ""));
        add(login("Ñandú", "", "", "", "finanzas, Bancos"));
        add(login("ÉLITE BANCO", "", "", "", ""));
        add(login("nada", "", "", "", "", "banco"));  // only the category matches
        add(login("papelera banco", "", "", "", ""));
        sql("UPDATE entries SET is_deleted=1 WHERE title=(SELECT title FROM entries ORDER BY id DESC LIMIT 1)");
        // Stored in clear, under another key, and a row that cannot be mapped.
        sql("INSERT INTO entries (title, username, category) VALUES ('banco en claro', '', 'General')");
        sql("INSERT INTO entries (title, username, category) VALUES ('" + seal("banco ajeno", testing::test_key(9)) +
            "', '', 'General')");
        sql("INSERT INTO entries (title, username, category) VALUES ('" + seal("banco sin usuario", testing::test_key()) +
            "', NULL, 'General')");
    }

    // Every entry decrypted first, then filtered and sorted.
    std::vector<Entry> reference(const std::optional<std::string>& category, std::string_view search) {
        auto rows = statements::select_active_entries_filtered(vault.connection(), category);
        EXPECT_TRUE(rows.has_value());
        auto entries = decrypt_entries(std::move(*rows), testing::test_key());
        const std::string lowered = lower_case(search);
        std::erase_if(entries, [&](const Entry& e) { return !entry_matches_search(e, lowered); });
        sort_by_title(entries);
        return entries;
    }

    static std::vector<std::string> titles(const EntryList& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.emplace_back(e.title);
        return out;
    }
};

TEST_F(SearchedListing, ListsWhatFilteringEveryDecryptedEntryLists) {
    const std::vector<std::optional<std::string>> categories = {std::nullopt, "General", "Trabajo", ""};
    const std::vector<std::string> searches = {"", "banco", "BANCO", "ñandú", "élite", " ", "example", "zzz", "ajeno"};
    for (const auto& category : categories) {
        for (const auto& search : searches) {
            auto listed = vault.list_entries(category, search);
            ASSERT_TRUE(listed.has_value());
            const auto expected = reference(category, search);
            // The reply's text carries every field the page gets, byte for byte.
            std::string text;
            JsonWriter json(text);
            write_json(json, *listed);
            EXPECT_EQ(text, serialize_entries(expected)) << "search '" << search << "' in " << category.value_or("<every category>");
        }
    }
}

TEST_F(SearchedListing, FindsEveryKindOfStoredTitleAndLeavesOutWhatCannotBeRead) {
    auto listed = vault.list_entries(std::nullopt, "banco");
    ASSERT_TRUE(listed.has_value());
    const auto found = titles(*listed);
    const std::vector<std::string> expected_present = {"Banco Norte", "correo", "Tienda", "Foro", "Ñandú", "ÉLITE BANCO",
                                                       "banco en claro"};
    for (const auto& title : expected_present) {
        EXPECT_NE(std::find(found.begin(), found.end(), title), found.end()) << title;
    }
    for (const auto& title : {"nada", "papelera banco", "banco sin usuario"}) {
        EXPECT_EQ(std::find(found.begin(), found.end(), title), found.end()) << title;
    }
    EXPECT_TRUE(std::is_sorted(listed->begin(), listed->end(), [](const ListedEntry& a, const ListedEntry& b) {
        return lower_case(a.title) < lower_case(b.title);
    }));
}

}  // namespace
}  // namespace tolvarium
