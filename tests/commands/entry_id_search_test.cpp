#include <gtest/gtest.h>

#include <functional>

#include "command_test_support.hpp"
#include "commands/entry_commands.hpp"
#include "vault/database_file.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using testing::entry_input;

class EntryIdSearchTest : public testing::SharedVaultTest {
protected:
    EntryIdSearchTest() { vault.install_key(testing::test_key()); }

    std::int64_t add(const EntryInput& input) {
        auto id = vault.add_entry(input);
        EXPECT_TRUE(id) << id.error().text();
        return id.value_or(-1);
    }
    std::string stamp() { return commands::get_entry_list_stamp(*state).value(); }
    // The ids get_entries lists, in its order.
    nlohmann::ordered_json listed_ids(const std::optional<std::string>& category, const std::string& search) {
        auto ids = nlohmann::ordered_json::array();
        const auto list = commands::get_entries(category, search, *state);
        for (const auto& e : list.value()) ids.push_back(e.id);
        return ids;
    }
};

TEST_F(EntryIdSearchTest, AnswersExactlyTheIdsTheListWouldShowInItsOrder) {
    auto with = [](EntryInput e, std::function<void(EntryInput&)> change) {
        change(e);
        return e;
    };
    add(entry_input("Banco Central", "ana", "pw", "https://banco.example", "", "Finanzas"));
    add(entry_input("árbol", "Ángela", "pw", "", "nota del BANCO"));
    add(entry_input("Correo", "luis", "pw", "mail.example", "", "Personal"));
    add(with(entry_input("Zeta", "z"), [](EntryInput& e) { e.tags = "banca, ÉPICO"; }));
    add(with(entry_input("Solo campos", "x"), [](EntryInput& e) { e.custom_fields = R"([{"key":"banco","value":"1"}])"; }));
    add(entry_input("aBanico", "", "pw"));
    const auto trashed = add(entry_input("banco borrado", "", "pw"));
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), trashed));

    const std::pair<std::optional<std::string>, std::string> queries[] = {
        {std::nullopt, ""},        {std::nullopt, "banco"},   {std::nullopt, "BAN"},  {std::nullopt, "ángela"},
        {std::nullopt, "ÁRBOL"},   {std::nullopt, "épico"},   {std::nullopt, "mail"}, {std::nullopt, "nada de esto"},
        {std::nullopt, "arbol"},   {"Finanzas", "banco"},     {"Personal", "banco"},  {"General", ""},
        {std::string(""), ""},
    };
    const std::string now = stamp();
    // First from the rows read for the search, then from the index the whole list's read fills.
    for (const bool indexed : {false, true}) {
        if (indexed) ASSERT_TRUE(commands::get_entries_reply(std::nullopt, std::nullopt, true, *state));
        EXPECT_EQ(vault.search_index().ids_matching(now, "").has_value(), indexed);
        for (const auto& [category, search] : queries) {
            auto answer = commands::search_entry_ids(category, search, now, *state);
            ASSERT_TRUE(answer) << answer.error();
            EXPECT_EQ((*answer)["stamp"], now);
            EXPECT_EQ((*answer)["ids"], listed_ids(category, search))
                << (indexed ? "indexed: " : "") << category.value_or("(all)") << " / " << search;
        }
    }
}

TEST_F(EntryIdSearchTest, TheIndexHoldsOnlyAWholeListAndIsEmptiedByTheLock) {
    add(entry_input("Banco", "ana", "pw", "", "", "Finanzas"));
    const std::string now = stamp();
    ASSERT_TRUE(commands::get_entries_reply(std::string("Finanzas"), std::nullopt, true, *state));
    ASSERT_TRUE(commands::get_entries_reply(std::nullopt, std::string("ban"), true, *state));
    EXPECT_FALSE(vault.search_index().ids_matching(now, "")) << "a narrowed read fills nothing";
    ASSERT_TRUE(commands::get_entries_reply(std::nullopt, std::nullopt, true, *state));
    EXPECT_TRUE(vault.search_index().ids_matching(now, ""));
    EXPECT_FALSE(vault.search_index().ids_matching(now + "0", "")) << "another stamp";
    vault.clear_key();
    EXPECT_FALSE(vault.search_index().ids_matching(now, ""));
}

TEST_F(EntryIdSearchTest, AStampThatMovedAnswersNoIds) {
    add(entry_input("Banco", "ana", "pw"));
    const std::string old = stamp();
    add(entry_input("Otro banco", "luis", "pw"));
    auto answer = commands::search_entry_ids(std::nullopt, "banco", old, *state).value();
    EXPECT_TRUE(answer["ids"].is_null());
    EXPECT_EQ(answer["stamp"], stamp());
    EXPECT_NE(answer["stamp"], old);
}

// Every change a listed row can show moves the stamp, by whichever connection writes it; reading
// and a last-use stamp (which no list shows) do not.
TEST_F(EntryIdSearchTest, TheStampMovesWithEveryChangeOfAListedRow) {
    const auto id = add(entry_input("Banco", "ana", "pw"));
    const auto other = add(entry_input("Correo", "luis", "pw"));
    auto side = open_database(vault.path());
    ASSERT_TRUE(side);
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"add", [&] { add(entry_input("Nuevo")); }},
        {"update", [&] { ASSERT_TRUE(vault.update_entry(id, entry_input("Banco 2", "ana", "pw"))); }},
        {"favourite", [&] { ASSERT_TRUE(statements::toggle_favorite(vault.connection(), id)); }},
        {"category", [&] { ASSERT_TRUE(commands::move_entry_category(id, "Otra", *state)); }},
        {"trash", [&] { ASSERT_TRUE(commands::delete_entry(other, *state)); }},
        {"restore", [&] { ASSERT_TRUE(commands::restore_entry(other, *state)); }},
        {"another connection", [&] {
             ASSERT_TRUE(statements::toggle_favorite(*side, other));
         }},
        {"lock and unlock", [&] {
             vault.clear_key();
             vault.install_key(testing::test_key());
         }},
        {"purge", [&] { ASSERT_TRUE(commands::purge_entry(other, *state)); }},
    };
    for (const auto& [name, change] : changes) {
        const std::string before = stamp();
        change();
        EXPECT_NE(stamp(), before) << name;
    }

    const std::string before = stamp();
    ASSERT_TRUE(commands::get_entries(std::nullopt, "banco", *state));
    ASSERT_TRUE(commands::search_entry_ids(std::nullopt, "banco", before, *state));
    ASSERT_TRUE(commands::mark_entry_used(id, *state));
    EXPECT_EQ(stamp(), before);
}

TEST_F(EntryIdSearchTest, ALockedVaultAnswersLocked) {
    const std::string now = stamp();
    vault.clear_key();
    EXPECT_EQ(commands::get_entry_list_stamp(*state).error(), "El vault está bloqueado");
    EXPECT_EQ(commands::search_entry_ids(std::nullopt, "a", now, *state).error(), "El vault está bloqueado");
}

}  // namespace
}  // namespace tolvarium
