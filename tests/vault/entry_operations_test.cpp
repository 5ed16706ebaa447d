// Entry operations: encryption on the way in, what lists decrypt, archiving, TOTP keeping,
// tags, addresses, duplicates and the lock check.
#include <gtest/gtest.h>

#include "store_fixture.hpp"
#include "vault/entry_json.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

class EntryOperationsTest : public StoreTest {
protected:
    EntryInput login(const std::string& title, const std::string& password, const std::string& url = "") {
        EntryInput input;
        input.title = title;
        input.password = password;
        input.url = url;
        input.category = "General";
        return input;
    }
    EntryInput of_kind(const std::string& title, const std::string& kind, const std::string& url = "") {
        auto input = login(title, "text of " + title, url);
        input.entry_type = kind;
        return input;
    }
    template <typename List>
    std::vector<std::string> titles(const VaultResult<List>& entries) {
        std::vector<std::string> out;
        EXPECT_TRUE(entries.has_value()) << (entries ? "" : entries.error().text());
        if (entries) for (const auto& e : *entries) out.emplace_back(e.title);
        return out;
    }
    std::vector<std::string> history_of(std::int64_t id) { return history_passwords(vault, id); }
};

TEST_F(EntryOperationsTest, AddStoresSecretFieldsEncryptedAndTheRestInClear) {
    EntryInput input{"Bank", "ana", "s3cret", "https://bank.example", "pin in drawer", "Finanzas", "card",
                     "JBSWY3DP", "[{\"key\":\"k\",\"value\":\"v\"}]", "money, home"};
    const auto id = add(input);
    const std::pair<const char*, std::string> secret_columns[] = {
        {"title", input.title}, {"username", input.username}, {"password_enc", input.password}, {"url", input.url},
        {"notes", input.notes}, {"totp_secret", input.totp_secret}, {"custom_fields", input.custom_fields},
        {"tags", input.tags}};
    for (const auto& [column, plain] : secret_columns) {
        EXPECT_NE(stored(id, column), plain) << column;
        EXPECT_EQ(open(stored(id, column), test_key()), plain) << column;
    }
    EXPECT_EQ(stored(id, "category"), "Finanzas");
    EXPECT_EQ(stored(id, "entry_type"), "card");

    const auto bare = add_titled("only a title");
    for (const char* column : {"username", "password_enc", "url", "notes", "totp_secret", "tags"}) {
        EXPECT_EQ(stored(bare, column), "") << column;
    }
}

TEST_F(EntryOperationsTest, ListsNeverDecryptPasswordsOrTotpSecrets) {
    auto input = login("mail", "p4ss", "https://mail.example");
    input.totp_secret = "JBSWY3DPEHPK3PXP";
    const auto id = add(input);
    add(login("mail copy", "other", "https://mail.example"));
    ASSERT_TRUE(statements::mark_entry_used(vault.connection(), id));
    const auto trashed = add(input);
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), trashed));

    auto check = [&](const char* list, const auto& entries) {
        ASSERT_FALSE(entries.empty()) << list;
        std::string text;
        JsonWriter json(text);
        json.begin_array();
        for (const auto& e : entries) {
            EXPECT_EQ(e.title.rfind("mail", 0), 0u) << list;  // the title is decrypted
            EXPECT_NE(e.password_enc, "p4ss") << list;
            EXPECT_NE(e.password_enc, "other") << list;
            if constexpr (requires { e.totp_secret; }) EXPECT_NE(e.totp_secret, "JBSWY3DPEHPK3PXP") << list;
            write_entry_object(json, e);
        }
        json.end_array();
        EXPECT_EQ(text.find("JBSWY3DP"), std::string::npos) << list;
    };
    check("list_entries", vault.list_entries(std::nullopt, "").value());
    check("list_active_entries", vault.list_active_entries().value());
    check("list_recent_entries", vault.list_recent_entries(5).value());
    check("list_trash", vault.list_trash().value());
    check("find_entries_by_url", vault.find_entries_by_url("https://mail.example").value());
    const auto groups = vault.find_duplicates_by_url().value();
    ASSERT_EQ(groups.size(), 1u);
    for (const auto& group : groups) check("find_duplicates_by_url", group);
    EXPECT_EQ(vault.get_password(id).value(), "p4ss");
}

TEST_F(EntryOperationsTest, OneUnreadableRowDoesNotFailAnyList) {
    add(login("first", "a", "https://same.example"));
    const auto broken = add(login("broken", "b", "https://same.example"));
    add(login("third", "c", "https://same.example"));
    ASSERT_TRUE(statements::mark_entry_used(vault.connection(), broken));
    sql("UPDATE entries SET username=NULL WHERE id=" + std::to_string(broken));

    EXPECT_EQ(titles(vault.list_entries(std::nullopt, "")), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(titles(vault.list_active_entries()), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(titles(vault.list_recent_entries(10)), std::vector<std::string>{});
    EXPECT_EQ(titles(vault.find_entries_by_url("https://same.example")), (std::vector<std::string>{"first", "third"}));
    auto groups = vault.find_duplicates_by_url();
    ASSERT_TRUE(groups.has_value());
    ASSERT_EQ(groups->size(), 1u);
    EXPECT_EQ((*groups)[0].size(), 2u);
    EXPECT_EQ(vault.list_passwords().value().size(), 2u);
}

TEST_F(EntryOperationsTest, UpdateArchivesTheEarlierPassword) {
    const auto id = add(login("site", "first"));
    ASSERT_TRUE(vault.update_entry(id, login("site", "second")));
    EXPECT_EQ(vault.get_password(id).value(), "second");
    EXPECT_EQ(history_of(id), std::vector<std::string>{"first"});

    // Emptying the password keeps the one it had in the history.
    ASSERT_TRUE(vault.update_entry(id, login("site", "")));
    EXPECT_EQ(history_of(id), (std::vector<std::string>{"second", "first"}));
    // With nothing stored, nothing more is archived.
    ASSERT_TRUE(vault.update_entry(id, login("site", "")));
    EXPECT_EQ(history_of(id).size(), 2u);
}

// History keeps secrets that were replaced: a save that leaves the password as it was (a new user
// name, notes, a title, the same password typed again) adds nothing to it.
TEST_F(EntryOperationsTest, ASaveThatKeepsThePasswordArchivesNothing) {
    const auto id = add(login("site", "kept"));
    auto renamed = login("site", "kept", "https://site.example");
    renamed.username = "ana";
    renamed.notes = "new notes";
    for (int save = 0; save < 3; ++save) ASSERT_TRUE(vault.update_entry(id, renamed));
    ASSERT_TRUE(vault.update_entry(id, login("another title", "kept")));
    EXPECT_TRUE(history_of(id).empty());
    ASSERT_TRUE(vault.update_entry(id, login("another title", "changed")));
    EXPECT_EQ(history_of(id), std::vector<std::string>{"kept"});
}

TEST_F(EntryOperationsTest, ArchivingFollowsTheKindOfTheInput) {
    const auto note = add(of_kind("n", "note"));
    ASSERT_TRUE(vault.update_entry(note, of_kind("n", "note")));
    EXPECT_TRUE(history_of(note).empty());

    // A note turned into a login archives the note's text.
    ASSERT_TRUE(vault.update_entry(note, login("n", "now a password")));
    EXPECT_EQ(history_of(note), std::vector<std::string>{"text of n"});

    // A card turned into a note keeps the card's data: what is replaced is archived whatever the kind.
    const auto card = add(of_kind("c", "card"));
    ASSERT_TRUE(vault.update_entry(card, of_kind("c", "note")));
    EXPECT_TRUE(history_of(card).empty()) << "the same text under another kind replaces nothing";
    auto note_of_card = of_kind("c", "note");
    note_of_card.password = "the note now";
    ASSERT_TRUE(vault.update_entry(card, note_of_card));
    EXPECT_EQ(history_of(card), std::vector<std::string>{"text of c"});
}

TEST_F(EntryOperationsTest, AKindChangeKeepsTheReplacedSecretInTheHistory) {
    // The dialog sends an empty password when a card, identity or note becomes a login whose
    // password was never typed; the stored data must survive in the history.
    const std::string card_json = R"({"number":"4111111111111111","expiry":"12/30","cvv":"123"})";
    const std::string identity_json = R"({"id_number":"X1234567","birth_date":"","phone":"","address":""})";
    struct Case {
        std::string from_kind, secret, to_kind, new_secret;
    };
    const Case cases[] = {
        {"card", card_json, "password", ""},
        {"card", card_json, "identity", identity_json},
        {"identity", identity_json, "password", "typed later"},
        {"identity", identity_json, "note", ""},
        {"note", "the note's text", "card", card_json},
        {"note", "the note's text", "password", ""},
    };
    for (const auto& c : cases) {
        auto before = of_kind("e", c.from_kind);
        before.password = c.secret;
        const auto id = add(before);
        auto after = of_kind("e", c.to_kind);
        after.password = c.new_secret;
        ASSERT_TRUE(vault.update_entry(id, after));
        EXPECT_EQ(vault.get_password(id).value(), c.new_secret) << c.from_kind << " -> " << c.to_kind;
        EXPECT_EQ(history_of(id), std::vector<std::string>{c.secret}) << c.from_kind << " -> " << c.to_kind;
    }
}

TEST_F(EntryOperationsTest, ALoginTurnedIntoAnotherKindKeepsItsPasswordInTheHistory) {
    for (const std::string kind : {"note", "card", "identity"}) {
        const auto id = add(login("site", "the login's password"));
        ASSERT_TRUE(vault.update_entry(id, of_kind("site", kind)));
        EXPECT_EQ(vault.get_password(id).value(), "text of site") << kind;
        EXPECT_EQ(history_of(id), std::vector<std::string>{"the login's password"}) << kind;
        // Once it is another kind, later saves archive nothing more.
        ASSERT_TRUE(vault.update_entry(id, of_kind("site", kind)));
        EXPECT_EQ(history_of(id).size(), 1u) << kind;
    }
}

TEST_F(EntryOperationsTest, UpdateWithoutTotpKeepsTheStoredSecret) {
    auto input = login("otp", "pw");
    input.totp_secret = "JBSWY3DP";
    const auto id = add(input);
    const auto secret_before = stored(id, "totp_secret");
    ASSERT_TRUE(vault.update_entry(id, login("otp renamed", "pw")));
    EXPECT_EQ(stored(id, "totp_secret"), secret_before);
    EXPECT_TRUE(vault.list_active_entries().value().at(0).has_totp);
    EXPECT_EQ(vault.get_totp_secret(id).value(), "JBSWY3DP");

    input.totp_secret = "NEWSECRET";
    ASSERT_TRUE(vault.update_entry(id, input));
    EXPECT_EQ(vault.get_totp_secret(id).value(), "NEWSECRET");
}

TEST_F(EntryOperationsTest, AnUnreadableStoredTotpFailsTheUpdateInsteadOfErasingIt) {
    const auto id = add(login("otp", "pw"));
    sql("UPDATE entries SET totp_secret=X'0102' WHERE id=" + std::to_string(id));
    auto updated = vault.update_entry(id, login("changed", "pw2"));
    ASSERT_FALSE(updated.has_value());
    EXPECT_EQ(updated.error().kind(), VaultError::Kind::Db);
    EXPECT_EQ(count("SELECT typeof(totp_secret)='blob' FROM entries WHERE id=" + std::to_string(id)), 1);
    EXPECT_EQ(open(stored(id, "title"), test_key()), "otp");
}

TEST_F(EntryOperationsTest, UpdateOfAMissingEntrySucceedsWithoutEffect) {
    add(login("kept", "pw"));
    EXPECT_TRUE(vault.update_entry(404, login("ghost", "pw")).has_value());
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history"), 0);
}

TEST_F(EntryOperationsTest, GetPasswordErrors) {
    const auto empty = add(login("empty", ""));
    EXPECT_EQ(vault.get_password(empty).value(), "");
    EXPECT_EQ(vault.get_password(999).error().text(), "Error de base de datos: Query returned no rows");
    const auto foreign = add(login("foreign", "x"));
    sql("UPDATE entries SET password_enc='" + seal("x", test_key(2)) + "' WHERE id=" + std::to_string(foreign));
    EXPECT_EQ(vault.get_password(foreign).error().kind(), VaultError::Kind::Crypto);
}

TEST_F(EntryOperationsTest, TagsAreSplitTrimmedDistinctAndInByteOrder) {
    auto tagged = [&](const char* title, const char* tags) {
        auto input = login(title, "");
        input.tags = tags;
        return add(input);
    };
    tagged("1", "a, b");
    tagged("2", "b,c");
    tagged("3", " Ärger ,, zeta\t");
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), tagged("4", "z")));
    const auto clear = tagged("5", "x");
    sql("UPDATE entries SET tags='plain, kept' WHERE id=" + std::to_string(clear));
    EXPECT_EQ(vault.list_tags().value(),
              (std::vector<std::string>{"a", "b", "c", "kept", "plain", "zeta", "Ärger"}));
}

TEST_F(EntryOperationsTest, AddressLookupIsExactBytes) {
    add(login("site", "pw", "https://a.example/login"));
    add(of_kind("note", "note", "https://a.example/login"));
    EXPECT_EQ(titles(vault.find_entries_by_url("https://a.example/login")), (std::vector<std::string>{"site", "note"}));
    EXPECT_TRUE(vault.find_entries_by_url("https://a.example/login/").value().empty());
    EXPECT_TRUE(vault.find_entries_by_url("https://A.example/login").value().empty());
    vault.clear_key();
    EXPECT_TRUE(vault.find_entries_by_url("").value().empty());
    EXPECT_EQ(vault.find_entries_by_url("x").error().kind(), VaultError::Kind::Locked);
}

TEST_F(EntryOperationsTest, DuplicatesAreLoginsSharingANonEmptyAddress) {
    const auto a = add(login("a", "1", "https://shared.example"));
    add(of_kind("note", "note", "https://shared.example"));
    add(of_kind("card", "card", "https://shared.example"));
    const auto b = add(login("b", "2", "https://shared.example"));
    add(login("e1", "3"));
    add(login("e2", "4"));
    add(login("alone", "5", "https://alone.example"));
    auto groups = vault.find_duplicates_by_url().value();
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].size(), 2u);
    EXPECT_EQ(groups[0][0].id, a);
    EXPECT_EQ(groups[0][1].id, b);
}

TEST_F(EntryOperationsTest, PasswordListHoldsLoginsWhosePasswordDecrypts) {
    const auto good = add(login("good", "pw1"));
    add(login("empty", ""));
    add(of_kind("note", "note"));
    const auto foreign = add(login("foreign", "x"));
    sql("UPDATE entries SET password_enc='" + seal("x", test_key(4)) + "' WHERE id=" + std::to_string(foreign));
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), add(login("trashed", "pw2"))));
    const std::vector<std::pair<std::int64_t, std::string>> expected = {{good, "pw1"}};
    EXPECT_EQ(vault.list_passwords().value(), expected);
}

TEST_F(EntryOperationsTest, CategoryOperationsAndEmptyTrash) {
    add_titled("g1", "General");
    add_titled("g2", "General");
    add_titled("w", "Work");
    EXPECT_EQ(vault.delete_category("General").value(), 2u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries WHERE category='General'"), 2);
    EXPECT_EQ(vault.rename_category("Work", "Trabajo").value(), 1u);
    EXPECT_EQ(vault.list_categories().value(), (std::vector<std::string>{"General", "Trabajo"}));
    EXPECT_EQ(vault.empty_trash().value(), 0u);
}

TEST_F(EntryOperationsTest, EveryOperationIsRefusedWhileLocked) {
    const auto id = add(login("a", "pw", "https://a.example"));
    vault.clear_key();
    const std::vector<std::pair<const char*, std::function<std::optional<VaultError>()>>> operations = {
        {"list_active_entries", [&] { auto r = vault.list_active_entries(); return r ? std::nullopt : std::optional(r.error()); }},
        {"list_entries", [&] { auto r = vault.list_entries(std::nullopt, ""); return r ? std::nullopt : std::optional(r.error()); }},
        {"list_recent_entries", [&] { auto r = vault.list_recent_entries(3); return r ? std::nullopt : std::optional(r.error()); }},
        {"list_trash", [&] { auto r = vault.list_trash(); return r ? std::nullopt : std::optional(r.error()); }},
        {"list_categories", [&] { auto r = vault.list_categories(); return r ? std::nullopt : std::optional(r.error()); }},
        {"list_tags", [&] { auto r = vault.list_tags(); return r ? std::nullopt : std::optional(r.error()); }},
        {"find_entries_by_url", [&] { auto r = vault.find_entries_by_url("https://a.example"); return r ? std::nullopt : std::optional(r.error()); }},
        {"find_duplicates_by_url", [&] { auto r = vault.find_duplicates_by_url(); return r ? std::nullopt : std::optional(r.error()); }},
        {"list_passwords", [&] { auto r = vault.list_passwords(); return r ? std::nullopt : std::optional(r.error()); }},
        {"get_password", [&] { auto r = vault.get_password(id); return r ? std::nullopt : std::optional(r.error()); }},
        {"get_totp_secret", [&] { auto r = vault.get_totp_secret(id); return r ? std::nullopt : std::optional(r.error()); }},
        {"add_entry", [&] { auto r = vault.add_entry(login("b", "x")); return r ? std::nullopt : std::optional(r.error()); }},
        {"update_entry", [&] { auto r = vault.update_entry(id, login("b", "x")); return r ? std::nullopt : std::optional(r.error()); }},
        {"rename_category", [&] { auto r = vault.rename_category("General", "X"); return r ? std::nullopt : std::optional(r.error()); }},
        {"delete_category", [&] { auto r = vault.delete_category("General"); return r ? std::nullopt : std::optional(r.error()); }},
        {"empty_trash", [&] { auto r = vault.empty_trash(); return r ? std::nullopt : std::optional(r.error()); }},
    };
    const auto before = stored(id, "title") + stored(id, "category") + stored(id, "updated_at");
    for (const auto& [name, run] : operations) {
        auto error = run();
        ASSERT_TRUE(error.has_value()) << name;
        EXPECT_EQ(error->text(), "El vault está bloqueado") << name;
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history"), 0);
    EXPECT_EQ(stored(id, "title") + stored(id, "category") + stored(id, "updated_at"), before);

    SyncStatus status{SyncState::Error, std::string("t"), std::string("boom")};
    vault.set_sync_status(status);  // works while locked
    EXPECT_EQ(vault.sync_status(), status);
}

TEST_F(EntryOperationsTest, TotpSecretOfAnEntryWithoutOneOrOfNoEntryIsEmpty) {
    const auto id = add(login("plain", "pw"));
    EXPECT_EQ(vault.get_totp_secret(id).value(), "");
    EXPECT_EQ(vault.get_totp_secret(777).value(), "");
    auto input = login("otp", "pw");
    input.totp_secret = "JBSW Y3DP";
    const auto with = add(input);
    EXPECT_EQ(vault.get_totp_secret(with).value(), "JBSW Y3DP");  // unchanged, not normalised
}

}  // namespace
}  // namespace tolvarium::testing
