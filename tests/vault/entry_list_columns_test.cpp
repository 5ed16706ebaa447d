// The list as columns must stand for exactly the entry objects the list writes: the same members in
// the same order with the same values, whatever the texts hold, each name written once.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store_fixture.hpp"
#include "vault/entry_list_columns.hpp"

namespace tolvarium {
namespace {

using nlohmann::ordered_json;

class ListAsColumns : public testing::StoreTest {
protected:
    std::string objects_text(const EntryList& list) {
        std::string text;
        JsonWriter out(text);
        write_json(out, list);
        return text;
    }
    std::string columns_text(const EntryList& list) {
        std::string text;
        JsonWriter out(text);
        write_json_columns(out, list);
        return text;
    }
    // What a reader of the columns makes of them: one object per entry, members in column order.
    static ordered_json objects_from_columns(const ordered_json& wire) {
        ordered_json entries = ordered_json::array();
        const ordered_json& columns = wire.at("columns");
        const std::size_t count = columns.empty() ? 0 : columns.begin()->size();
        for (std::size_t i = 0; i < count; ++i) {
            ordered_json entry = ordered_json::object();
            for (const auto& [name, values] : columns.items()) {
                EXPECT_EQ(values.size(), count) << name;
                entry[name] = values.at(i);
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    }
};

TEST_F(ListAsColumns, StandForTheSameObjectsWhateverTheTextsHold) {
    EntryInput quoted;
    quoted.title = "Banco \"Sur\"\\ \n\t\x01 ñandú €";
    quoted.username = "ana@example.com";
    quoted.password = "secreto";
    quoted.url = "https://sur.example/?a=1&b=\"2\"";
    quoted.notes = "línea 1\r\nlínea 2";
    quoted.tags = "finanzas,casa";
    quoted.custom_fields = R"([{"key":"pin","value":"12\"34"}])";
    quoted.totp_secret = "JBSWY3DPEHPK3PXP";
    const auto first = add(quoted);
    EntryInput note;
    note.title = "a nota";
    note.entry_type = "note";
    note.password = "";
    note.category = "Trabajo";
    add(note);
    add_titled("Zeta");
    // One synchronised, one favourite, one used: the optional members both present and absent.
    sql("UPDATE entries SET cloud_id='c-1', synced_at='2026-12-01 10:00:00', is_favorite=1, "
        "last_used_at='2026-12-02 11:00:00' WHERE id=" + std::to_string(first));
    // A stored text that is not UTF-8 is written with the same replacements in both forms.
    sql("INSERT INTO entries (title, username, category) VALUES (CAST(X'62616E636F20FF' AS TEXT), '', 'General')");

    auto list = vault.list_entries(std::nullopt, "");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 4u);
    const std::string objects = objects_text(*list);
    const std::string columns = columns_text(*list);

    const ordered_json expected = ordered_json::parse(objects);
    const ordered_json rebuilt = objects_from_columns(ordered_json::parse(columns));
    EXPECT_EQ(rebuilt.dump(), expected.dump());
    EXPECT_EQ(rebuilt.at(0).at("title"), "a nota");  // the list's order, not the rows'

    // Each member's name once, and the whole well short of the objects' text.
    for (const auto& [name, value] : expected.at(0).items()) {
        const std::string key = "\"" + name + "\":";
        EXPECT_EQ(columns.find(key), columns.rfind(key)) << name;
    }
    EXPECT_LT(columns.size(), objects.size());
}

TEST_F(ListAsColumns, AListLongerThanTheWriterSamplesStandsForTheSameObjects) {
    // The writer judges its columns' sizes from the first entries; the ones after must come out
    // the same, whatever their texts' lengths.
    for (int i = 0; i < 600; ++i) {
        EntryInput input;
        input.title = "Servicio " + std::to_string((i * 7919) % 600);
        input.username = std::string(static_cast<std::size_t>(i % 40), 'u');
        input.notes = i % 3 == 0 ? std::string(static_cast<std::size_t>(i), 'n') : "";
        input.tags = i % 5 == 0 ? "a,b" : "";
        add(input);
    }
    auto list = vault.list_entries(std::nullopt, "");
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 600u);
    EXPECT_EQ(objects_from_columns(ordered_json::parse(columns_text(*list))).dump(),
              ordered_json::parse(objects_text(*list)).dump());
}

TEST_F(ListAsColumns, AnEmptyListHasEveryColumnEmpty) {
    auto list = vault.list_entries(std::nullopt, "");
    ASSERT_TRUE(list.has_value());
    const ordered_json wire = ordered_json::parse(columns_text(*list));
    ASSERT_EQ(wire.at("columns").size(), 20u);
    for (const auto& [name, values] : wire.at("columns").items()) EXPECT_EQ(values, ordered_json::array()) << name;
    EXPECT_EQ(objects_from_columns(wire), ordered_json::array());
}

}  // namespace
}  // namespace tolvarium
