#include "commands/csv_import_export.hpp"

#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using testing::entry_input;
using testing::plain_entries;
using testing::TelemetryRecorder;

class CsvTest : public testing::SharedVaultTest {
protected:
    CsvTest() { vault.install_key(testing::test_key()); }

    std::int64_t add(EntryInput input) {
        auto id = vault.add_entry(input);
        EXPECT_TRUE(id) << id.error().text();
        return id.value_or(-1);
    }

    TelemetryRecorder telemetry{*state};
};

TEST_F(CsvTest, EmptyVaultExportsTheHeaderLineAlone) {
    EXPECT_EQ(commands::export_entries_csv(*state), "title,username,password,url,notes,category,type,tags\n");
    EXPECT_EQ(telemetry.summary(), std::vector<std::string>{R"(feature_used {"name":"export_csv"})"});
}

TEST_F(CsvTest, ExportWritesDecryptedFieldsQuotedWhereNeeded) {
    auto login = entry_input("Banco, S.A.", "  ana", "pw", "https://banco.example", "dice \"hola\"", "Finanzas");
    login.tags = "a,b";
    login.totp_secret = "JBSWY3DPEHPK3PXP";
    login.custom_fields = R"([{"key":"pin","value":"1234"}])";
    add(login);

    EXPECT_EQ(commands::export_entries_csv(*state),
              "title,username,password,url,notes,category,type,tags\n"
              "\"Banco, S.A.\",  ana,pw,https://banco.example,\"dice \"\"hola\"\"\",Finanzas,password,\"a,b\"\n");
}

TEST_F(CsvTest, AnEntryThatDoesNotDecryptFailsTheExportInsteadOfTravellingDamaged) {
    EntryColumns columns;
    columns.title = "t";
    columns.password_enc = "not a ciphertext";
    columns.category = "General";
    columns.entry_type = "password";
    columns.custom_fields = "[]";
    const auto id = statements::insert_entry(vault.connection(), columns);
    ASSERT_TRUE(id);
    // Written as it was, the line would carry an empty password as if it were the real one.
    EXPECT_EQ(commands::export_entries_csv(*state),
              std::unexpected("No se puede exportar: hay entradas que no se pueden descifrar: una entrada sin título "
                              "legible (id " + std::to_string(*id) + ")"));
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(CsvTest, LockedVaultCannotExport) {
    vault.clear_key();
    EXPECT_EQ(commands::export_entries_csv(*state), std::unexpected(std::string("El vault está bloqueado")));
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(CsvTest, ExportThenImportKeepsWhatTheColumnsCarry) {
    auto login = entry_input("Correo", "ana@example.com", "s3cr3t, \"x\"", "https://mail.example",
                             "primera línea\nsegunda, con coma\n\"citada\"", "Personal");
    login.tags = "trabajo, correo";
    login.totp_secret = "JBSWY3DPEHPK3PXP";
    login.custom_fields = R"([{"key":"k","value":"v"}])";
    auto note = entry_input("Nota ñ 日本", "", "texto de la nota\r\ncon CRLF", "", "", "");
    note.entry_type = "note";
    auto card = entry_input("Tarjeta", "", R"({"number":"4111","expiry":"12/30","cvv":"123"})", "", "", "Pagos");
    card.entry_type = "card";
    auto identity = entry_input("DNI", "", R"({"id_number":"X"})", "", "notas", "Docs");
    identity.entry_type = "identity";
    for (const auto& e : {login, note, card, identity}) add(e);

    const auto csv = commands::export_entries_csv(*state);
    ASSERT_TRUE(csv);
    // Import into an emptied vault.
    auto before = plain_entries(vault);
    ASSERT_TRUE(vault.connection().execute_batch("DELETE FROM entries"));
    EXPECT_EQ(commands::import_entries_csv(*csv, *state), 4u);

    auto expected = before;
    for (auto& e : expected) {
        e.totp_secret = "";
        e.custom_fields = "[]";
        if (e.entry_type != "note") e.entry_type = "password";
    }
    EXPECT_EQ(plain_entries(vault), expected);
}

TEST_F(CsvTest, ImportRulesByLine) {
    struct Case {
        const char* name;
        std::string content;
        std::vector<EntryInput> entries;
    };
    auto with_type = [](EntryInput e, std::string type) {
        e.entry_type = std::move(type);
        return e;
    };
    auto with_tags = [](EntryInput e, std::string tags) {
        e.tags = std::move(tags);
        return e;
    };
    const Case cases[] = {
        {"six fields make a login without tags", "h\nt,u,p,url,n,c\n", {entry_input("t", "u", "p", "url", "n", "c")}},
        {"seventh field note makes a note", "h\nt,u,p,url,n,c,note\n",
         {with_type(entry_input("t", "u", "p", "url", "n", "c"), "note")}},
        {"other kinds become logins", "h\na,,,,,,Note\nb,,,,,,card\nc,,,,,,identity\n",
         {entry_input("a", "", "", "", "", ""), entry_input("b", "", "", "", "", ""), entry_input("c", "", "", "", "", "")}},
        {"eighth field holds tags, more are ignored", "h\nt,,,,,c,password,\"x,y\",extra\n",
         {with_tags(entry_input("t", "", "", "", "", "c"), "x,y")}},
        {"five fields and blank lines are skipped", "h\na,b,c,d,e\n   \n\nt,,,,,c\n", {entry_input("t", "", "", "", "", "c")}},
        {"no header loses the first line", "t1,,,,,c\nt2,,,,,c\n", {entry_input("t2", "", "", "", "", "c")}},
        {"CR LF reads as LF", "h\r\nt,u,p,url,n,c\r\n", {entry_input("t", "u", "p", "url", "n", "c")}},
        {"doubled quote and unclosed quote", "h\n\"a \"\"q\"\"\",,,,,c\nb,,,,,\"open,x\n",
         {entry_input("a \"q\"", "", "", "", "", "c"), entry_input("b", "", "", "", "", "open,x")}},
        {"content without line feed adds nothing", "t,u,p,url,n,c", {}},
        {"an inch mark does not swallow the next lines", "h\nTV,,,,55\" screen,c\nb,,,,,c\nd,,,,,c\ne,,,,,c\n",
         {entry_input("TV", "", "", "", "55\" screen", "c"), entry_input("b", "", "", "", "", "c"),
          entry_input("d", "", "", "", "", "c"), entry_input("e", "", "", "", "", "c")}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(vault.connection().execute_batch("DELETE FROM entries"));
        auto expected = c.entries;
        std::sort(expected.begin(), expected.end(),
                  [](const EntryInput& a, const EntryInput& b) { return a.title < b.title; });
        EXPECT_EQ(commands::import_entries_csv(c.content, *state), expected.size()) << c.name;
        EXPECT_EQ(plain_entries(vault), expected) << c.name;
    }
}

TEST_F(CsvTest, ImportCountsOnlyAddedEntriesAndAlwaysReports) {
    EXPECT_EQ(commands::import_entries_csv("h\na,,,,,c\nb,,,,,c\n", *state), 2u);
    vault.clear_key();
    EXPECT_EQ(commands::import_entries_csv("h\na,,,,,c\n", *state), 0u);
    EXPECT_EQ(telemetry.summary(), (std::vector<std::string>{R"(feature_used {"count":2,"name":"import_csv"})",
                                                             R"(feature_used {"count":0,"name":"import_csv"})"}));
}

class BitwardenTest : public CsvTest {};

TEST_F(BitwardenTest, LoginsAndNotesImportCardsAndIdentitiesDoNot) {
    const std::string export_json = R"({
      "encrypted": false,
      "folders": [],
      "items": [
        {"type": 1, "name": "Mail", "notes": "n1", "favorite": true,
         "login": {"username": "ana", "password": "pw1", "totp": "JBSWY3DP",
                   "uris": [{"match": null, "uri": "https://mail.example"}, {"uri": "https://second.example"}]}},
        {"type": 2, "name": "Secret note", "notes": "line 1\nline 2", "secureNote": {"type": 0}},
        {"type": 3, "name": "Visa", "card": {"number": "4111"}},
        {"type": 4, "name": "Me", "identity": {"firstName": "Ana"}},
        {"type": "1", "name": "typed as text"},
        {"type": 1.0, "name": "typed as fraction"},
        {"type": 1, "name": null, "notes": null},
        {"type": 1, "name": "", "login": {"username": 5, "uris": []}},
        {"type": 1, "name": "first uri without text", "login": {"uris": [{"uri": null}, {"uri": "https://x"}]}},
        "not an object"
      ]
    })";
    EXPECT_EQ(commands::import_bitwarden(export_json, *state), 5u);

    auto note = entry_input("Secret note", "", "", "", "line 1\nline 2", "General");
    note.entry_type = "note";
    // The login keeps its TOTP secret, as an import into a team does.
    auto mail = entry_input("Mail", "ana", "pw1", "https://mail.example", "n1", "General");
    mail.totp_secret = "JBSWY3DP";
    const std::vector<EntryInput> expected = {
        entry_input("", "", "", "", "", "General"),
        mail,
        note,
        entry_input("Sin título", "", "", "", "", "General"),
        entry_input("first uri without text", "", "", "", "", "General"),
    };
    EXPECT_EQ(plain_entries(vault), expected);
    EXPECT_EQ(telemetry.summary(), std::vector<std::string>{R"(feature_used {"count":5,"name":"import_bitwarden"})"});
}

TEST_F(BitwardenTest, RefusesWhatIsNotABitwardenExport) {
    // A number beyond what a double holds is a reading error like any other, not a crash.
    for (const char* content : {"{\"items\": [", R"({"items": [{"type": 1, "name": 1e999}]})"}) {
        const auto bad_json = commands::import_bitwarden(content, *state);
        ASSERT_FALSE(bad_json) << content;
        EXPECT_TRUE(bad_json.error().starts_with("JSON inválido: ")) << bad_json.error();
    }
    for (const char* content : {"[]", R"({"items": {}})", R"({"folders": []})", "5"}) {
        EXPECT_EQ(commands::import_bitwarden(content, *state),
                  std::unexpected(std::string("Formato Bitwarden no reconocido (falta 'items')")))
            << content;
    }
    EXPECT_TRUE(plain_entries(vault).empty());
    EXPECT_TRUE(telemetry.events().empty());
}

}  // namespace
}  // namespace tolvarium
