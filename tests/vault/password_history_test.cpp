// Password history: retention, isolation between entries, and the two read operations.
#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

class PasswordHistoryTest : public StoreTest {
protected:
    std::vector<std::string> passwords_of(std::int64_t entry_id) {
        std::vector<std::string> out;
        const auto items = vault.list_password_history(entry_id).value();
        for (const auto& item : items) {
            out.push_back(vault.get_history_password(item.id, entry_id).value());
        }
        return out;
    }
};

TEST_F(PasswordHistoryTest, KeepsTheTenNewestPerEntryWithoutTouchingOthers) {
    const auto busy = add_titled("busy");
    const auto other = add_titled("other");
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(statements::add_password_history(vault.connection(), other, seal("o" + std::to_string(i), test_key())));
    for (int i = 0; i < 11; ++i) ASSERT_TRUE(statements::add_password_history(vault.connection(), busy, seal("p" + std::to_string(i), test_key())));

    const auto kept = passwords_of(busy);
    const std::vector<std::string> newest_first = {"p10", "p9", "p8", "p7", "p6", "p5", "p4", "p3", "p2", "p1"};
    EXPECT_EQ(kept, newest_first);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history WHERE entry_id=" + std::to_string(other)), 10);
}

TEST_F(PasswordHistoryTest, AnEmptyPasswordWritesNothing) {
    const auto id = add_titled("a");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), id, ""));
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history"), 0);
    auto items = vault.list_password_history(id);
    ASSERT_TRUE(items.has_value());
    EXPECT_TRUE(items->empty());
}

TEST_F(PasswordHistoryTest, ListJsonCarriesTimesOnly) {
    const auto id = add_titled("a");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), id, seal("hunter2", test_key())));
    auto items = vault.list_password_history(id).value();
    ASSERT_EQ(items.size(), 1u);
    const auto json = to_json(items[0]);
    std::vector<std::string> keys;
    for (auto& [k, v] : json.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "entry_id", "changed_at"}));
    EXPECT_EQ(json["entry_id"], id);
}

TEST_F(PasswordHistoryTest, AHistoryIdOfAnotherEntryIsNotFound) {
    const auto mine = add_titled("mine");
    const auto theirs = add_titled("theirs");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), theirs, seal("their old", test_key())));
    const auto their_row = vault.list_password_history(theirs).value().at(0).id;
    auto crossed = vault.get_history_password(their_row, mine);
    ASSERT_FALSE(crossed.has_value());
    EXPECT_EQ(crossed.error().text(), "Error de base de datos: Query returned no rows");
}

TEST_F(PasswordHistoryTest, ARowUnderAnotherKeyIsACipherError) {
    const auto id = add_titled("a");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), id, seal("old", test_key(3))));
    const auto row = vault.list_password_history(id).value().at(0).id;
    auto plain = vault.get_history_password(row, id);
    ASSERT_FALSE(plain.has_value());
    EXPECT_EQ(plain.error().text(), "Error de cifrado: Descifrado fallido — contraseña incorrecta o datos corruptos");
}

TEST_F(PasswordHistoryTest, LockedVaultReadsNothing) {
    const auto id = add_titled("a");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), id, seal("old", test_key())));
    vault.clear_key();
    EXPECT_EQ(vault.list_password_history(id).error().text(), "El vault está bloqueado");
    EXPECT_EQ(vault.get_history_password(1, id).error().text(), "El vault está bloqueado");
}

TEST_F(PasswordHistoryTest, SurvivesTheTrashAndGoesWithAPurge) {
    const auto id = add_titled("a");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), id, seal("old", test_key())));
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), id));
    ASSERT_TRUE(statements::restore_entry(vault.connection(), id));
    EXPECT_EQ(passwords_of(id), std::vector<std::string>{"old"});
    ASSERT_TRUE(statements::purge_entry(vault.connection(), id));
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history"), 0);
}

TEST_F(PasswordHistoryTest, UnreadableRowsAreLeftOutOfTheListAndFailTheStrictRead) {
    const auto id = add_titled("a");
    ASSERT_TRUE(statements::add_password_history(vault.connection(), id, seal("one", test_key())));
    ASSERT_TRUE(statements::add_password_history(vault.connection(), id, seal("two", test_key())));
    sql("UPDATE password_history SET changed_at=NULL WHERE id=(SELECT MIN(id) FROM password_history)");
    EXPECT_EQ(vault.list_password_history(id).value().size(), 1u);

    sql("UPDATE password_history SET password_enc=X'00' WHERE id=(SELECT MIN(id) FROM password_history)");
    EXPECT_EQ(statements::select_history_passwords(vault.connection()).value().size(), 1u);
    EXPECT_FALSE(statements::select_history_passwords_strict(vault.connection()).has_value());
}

}  // namespace
}  // namespace tolvarium::testing
