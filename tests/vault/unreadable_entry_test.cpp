// Entries that do not open under the vault's key are listed as unreadable: their id, kind,
// category and times, empty texts where their ciphertext was, and their stored row untouched.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "store_fixture.hpp"
#include "vault/entry_list_columns.hpp"
#include "vault/unreadable_entry.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

class UnreadableEntryTest : public StoreTest {
protected:
    // A login whose every sealed field is then rewritten under `other`, as a device holding
    // another key of the account would have written it.
    std::int64_t add_sealed_under(const SecretKey& other, const std::string& title) {
        EntryInput input;
        input.title = title;
        input.username = "ana";
        input.password = "p4ss";
        input.url = "https://banco.example";
        input.notes = "nota";
        input.tags = "banco, casa";
        input.category = "Trabajo";
        const auto id = add(input);
        const std::string where = " WHERE id=" + std::to_string(id);
        sql("UPDATE entries SET title='" + seal(title, other) + "', username='" + seal("ana", other) +
            "', password_enc='" + seal("p4ss", other) + "', url='" + seal("https://banco.example", other) +
            "', notes='" + seal("nota", other) + "', tags='" + seal("banco, casa", other) + "', custom_fields='" + seal("[]", other) + "'" + where);
        return id;
    }
    std::string row_as_stored(std::int64_t id) {
        std::string out;
        for (const char* column : {"title", "username", "password_enc", "url", "notes", "custom_fields", "tags"}) {
            out += stored(id, column) + "|";
        }
        return out;
    }
};

TEST_F(UnreadableEntryTest, ARowSealedUnderAnotherKeyIsListedAsUnreadableWithItsCreationTime) {
    const auto readable = add_titled("Correo");
    const auto sealed = add_sealed_under(test_key(2), "Banco");
    const std::string before = row_as_stored(sealed);
    const std::string ciphertext = stored(sealed, "title");

    auto list = vault.list_entries(std::nullopt, "");
    ASSERT_TRUE(list.has_value());
    std::string columns;
    JsonWriter out(columns);
    write_json_columns(out, *list);
    const auto wire = nlohmann::json::parse(columns)["columns"];
    ASSERT_EQ(wire["id"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const bool is_sealed = wire["id"][i] == sealed;
        EXPECT_EQ(wire["unreadable"][i], is_sealed) << i;
        if (!is_sealed) continue;
        EXPECT_EQ(wire["title"][i], "");
        EXPECT_EQ(wire["username"][i], "");
        EXPECT_EQ(wire["url"][i], "");
        EXPECT_EQ(wire["notes"][i], "");
        EXPECT_EQ(wire["tags"][i], "");
        EXPECT_EQ(wire["custom_fields"][i], "[]");
        EXPECT_EQ(wire["category"][i], "Trabajo");
        EXPECT_EQ(wire["created_at"][i], stored(sealed, "created_at"));
        EXPECT_FALSE(wire["created_at"][i].get<std::string>().empty());
    }
    EXPECT_EQ(columns.find(ciphertext), std::string::npos) << "no ciphertext reaches the page";

    // Every other read that decrypts names it the same way, and none of them finds its texts.
    auto active = vault.list_active_entries();
    ASSERT_TRUE(active.has_value());
    for (const Entry& e : *active) {
        EXPECT_EQ(e.unreadable, e.id == sealed) << e.id;
        if (e.id == sealed) EXPECT_EQ(e.title, "");
    }
    auto recent = vault.list_recent_entries(10);
    ASSERT_TRUE(recent.has_value());
    for (const Entry& e : *recent) EXPECT_EQ(e.unreadable, e.id == sealed) << e.id;
    EXPECT_EQ(vault.list_tags().value(), std::vector<std::string>());
    for (const std::string& search : std::vector<std::string>{"banco", ciphertext.substr(0, 12)}) {
        auto found = vault.list_entries(std::nullopt, search);
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(found->empty()) << search;
    }
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), sealed));
    auto trash = vault.list_trash();
    ASSERT_TRUE(trash.has_value());
    ASSERT_EQ(trash->size(), 1u);
    EXPECT_TRUE((*trash)[0].unreadable);

    EXPECT_EQ(row_as_stored(sealed), before) << "reading never rewrites the row";
    EXPECT_GE(readable, 0);
}

// A save over an entry that does not open would replace ciphertext this device cannot read by
// what the caller typed (an extension's save, a stale form): the row must stay as stored so that
// it opens again once its key is at hand, and the caller must hear that nothing was saved.
TEST_F(UnreadableEntryTest, ASaveOverAnUnreadableEntryIsRefusedAndLeavesItsRowAsStored) {
    const auto sealed = add_sealed_under(test_key(2), "Banco");
    const std::string before = row_as_stored(sealed);
    EntryInput input;
    input.title = "Banco nuevo";
    input.password = "otra";
    for (const char* totp : {"", "JBSWY3DPEHPK3PXP"}) {
        SCOPED_TRACE(totp);
        input.totp_secret = totp;
        auto saved = vault.update_entry(sealed, input);
        ASSERT_FALSE(saved.has_value());
        EXPECT_EQ(saved.error().text(), "La entrada está cifrada con otra clave: no se puede modificar");
        EXPECT_EQ(row_as_stored(sealed), before);
    }
    auto history = statements::select_password_history(vault.connection(), sealed);
    ASSERT_TRUE(history.has_value());
    EXPECT_TRUE(history->empty()) << "nothing replaced, nothing archived";

    // A readable entry and an id that names no entry save as before.
    const auto readable = add_titled("Correo");
    EXPECT_TRUE(vault.update_entry(readable, input).has_value());
    EXPECT_EQ(vault.list_entries(std::nullopt, "Banco nuevo").value().size(), 1u);
    EXPECT_TRUE(vault.update_entry(readable + 100, input).has_value());
}

// What makes a row unreadable: sealed fields none of which opens. Texts kept in clear, the clear
// defaults and one damaged field among fields that open leave it readable.
TEST_F(UnreadableEntryTest, ARowIsUnreadableOnlyWhenNoneOfItsSealedFieldsOpens) {
    const SecretKey other = test_key(2);
    struct Case {
        const char* name;
        std::string title, username, password_enc, custom_fields;
        bool unreadable;
    };
    const Case cases[] = {
        {"every field under another key", seal("t", other), seal("u", other), seal("p", other), "[]", true},
        {"only a password, under another key", "", "", seal("p", other), "[]", true},
        {"only custom fields, under another key", "", "", "", seal("[{}]", other), true},
        {"every field under this key", seal("t", test_key()), seal("u", test_key()), seal("p", test_key()), "[]", false},
        {"a damaged title beside fields that open", seal("t", other), seal("u", test_key()), seal("p", test_key()), "[]",
         false},
        {"a title kept in clear from before encryption", "Banco en claro", "", seal("p", other), "[]", true},
        {"texts kept in clear only", "Banco en claro", "ana", "", "[]", false},
        {"nothing stored at all", "", "", "", "[]", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto id = add_titled("x");
        sql("DELETE FROM entries WHERE id != " + std::to_string(id));
        sql("UPDATE entries SET title='" + c.title + "', username='" + c.username + "', password_enc='" +
            c.password_enc + "', url='', notes='', tags='', totp_secret='', custom_fields='" + c.custom_fields +
            "' WHERE id=" + std::to_string(id));
        auto list = vault.list_entries(std::nullopt, "");
        ASSERT_TRUE(list.has_value());
        ASSERT_EQ(list->size(), 1u);
        EXPECT_EQ((*list)[0].unreadable, c.unreadable);
        auto active = vault.list_active_entries();
        ASSERT_TRUE(active.has_value());
        ASSERT_EQ(active->size(), 1u);
        EXPECT_EQ((*active)[0].unreadable, c.unreadable);
        auto rows = statements::select_all_entries(vault.connection());
        ASSERT_TRUE(rows.has_value());
        FieldCipher cipher(test_key());
        EXPECT_EQ(!entry_opens_under(rows->at(0), cipher), c.unreadable);
        if (c.title == "Banco en claro" && !c.unreadable) EXPECT_EQ((*list)[0].title, "Banco en claro");
    }
}

}  // namespace
}  // namespace tolvarium::testing
