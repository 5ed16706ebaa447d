#include "commands/import_adding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <tuple>

#include "command_test_support.hpp"
#include "commands/backup_commands.hpp"
#include "commands/csv_import_export.hpp"
#include "commands/entry_list_import.hpp"
#include "support/base64.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using testing::entry_input;
using testing::TelemetryRecorder;

constexpr int kRows = 300;

class ImportThatCannotWriteTest : public testing::SharedVaultTest {
protected:
    ImportThatCannotWriteTest() { vault.install_key(testing::test_key()); }

    std::size_t stored_entries() { return statements::select_active_entries(vault.connection()).value().size(); }
    // The database may grow by a few pages more and no further: a disk that fills up.
    void fill_the_disk_soon() {
        ASSERT_TRUE(vault.connection().execute_batch("PRAGMA max_page_count = " +
                                             std::to_string(page_count() + 3)));
    }
    std::int64_t page_count() {
        auto stmt = vault.connection().prepare("PRAGMA page_count");
        EXPECT_TRUE(stmt && stmt->step().value_or(false));
        return stmt ? stmt->column_int64(0).value_or(0) : 0;
    }

    TelemetryRecorder telemetry{*state};
};

std::string csv_of(int rows) {
    std::string csv = "title,username,password,url,notes,category,type,tags\n";
    for (int i = 0; i < rows; ++i) {
        csv += "Entrada " + std::to_string(i) + ",usuario,clave-" + std::to_string(i) +
               ",https://site.example,notas algo largas para ocupar sitio en la página,General,password,\n";
    }
    return csv;
}

std::string bitwarden_of(int rows) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 0; i < rows; ++i) {
        items.push_back({{"type", 1},
                         {"name", "Entrada " + std::to_string(i)},
                         {"notes", "notas algo largas para ocupar sitio en la página"},
                         {"login", {{"username", "usuario"}, {"password", "clave"}}}});
    }
    return nlohmann::json{{"items", items}}.dump();
}

// The list the page sends for the entries it read from another program's file.
std::string entry_list_of(int rows) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < rows; ++i) {
        list.push_back({{"title", "Entrada " + std::to_string(i)}, {"username", "usuario"}, {"password", "clave"},
                        {"url", ""}, {"notes", "notas algo largas para ocupar sitio en la página"},
                        {"category", "Importado KeePass"}, {"entry_type", "password"}, {"totp_secret", ""},
                        {"custom_fields", "[]"}, {"tags", ""}});
    }
    return list.dump();
}

TEST_F(ImportThatCannotWriteTest, AFullDiskFailsTheImportWithNothingHalfWritten) {
    // The backup is made of the same 300 entries, from a vault that still had room.
    for (int i = 0; i < kRows; ++i) ASSERT_TRUE(vault.add_entry(entry_input("Entrada " + std::to_string(i))));
    const std::string backup = commands::export_encrypted_backup("clave", *state).value();
    // Changed since (their titles emptied), so the vault no longer holds the backed-up entries
    // and the restore has all of them to add.
    ASSERT_TRUE(vault.connection().execute_batch("UPDATE entries SET title=''"));
    telemetry.clear();

    const std::pair<const char*, std::function<CommandResult<std::uint64_t>()>> imports[] = {
        {"csv", [&]() -> CommandResult<std::uint64_t> { return commands::import_entries_csv(csv_of(kRows), *state); }},
        {"bitwarden",
         [&]() -> CommandResult<std::uint64_t> { return commands::import_bitwarden(bitwarden_of(kRows), *state); }},
        {"backup",
         [&]() -> CommandResult<std::uint64_t> {
             auto counts = commands::import_encrypted_backup(backup, "clave", *state);
             if (!counts) return std::unexpected(counts.error());
             return counts->added;
         }},
        {"page batch",
         [&]() -> CommandResult<std::uint64_t> { return commands::import_entries(entry_list_of(kRows), *state); }},
    };
    const std::string failed = "Importación fallida, no se ha añadido ninguna entrada: "
                               "Error de base de datos: database or disk is full";
    for (const auto& [name, run] : imports) {
        const std::size_t before = stored_entries();
        fill_the_disk_soon();
        const auto result = run();
        ASSERT_FALSE(result) << name << " answered success with " << *result;
        EXPECT_EQ(result.error(), failed) << name;
        EXPECT_EQ(stored_entries(), before) << name;
        ASSERT_TRUE(vault.connection().execute_batch("PRAGMA max_page_count = 1073741823"));
    }
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(ImportThatCannotWriteTest, AFileThatCannotBeWrittenAddsNothingAndSaysSo) {
    ASSERT_TRUE(vault.connection().execute_batch("PRAGMA query_only = ON"));
    const auto csv = commands::import_entries_csv(csv_of(3), *state);
    ASSERT_FALSE(csv);
    EXPECT_TRUE(csv.error().starts_with("Importación fallida, no se ha añadido ninguna entrada: Error de base de datos: "))
        << csv.error();
    EXPECT_EQ(stored_entries(), 0u);
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(ImportThatCannotWriteTest, ALockedVaultStillAddsNothingQuietly) {
    vault.clear_key();
    EXPECT_EQ(commands::import_entries_csv(csv_of(3), *state), 0u);
    EXPECT_EQ(commands::import_bitwarden(bitwarden_of(3), *state), 0u);
    EXPECT_EQ(commands::import_entries(entry_list_of(3), *state), 0u);
}

TEST_F(ImportThatCannotWriteTest, APageBatchAddsEveryEntryAsSentOrRefusesAListItCannotRead) {
    auto kept = entry_input("KeePass", "ana", " pw ", "https://kp.example", "n", "Importado KeePass");
    kept.totp_secret = "JBSWY3DP";
    const std::string list = nlohmann::json::array({{{"title", kept.title}, {"username", kept.username},
                                                     {"password", kept.password}, {"url", kept.url},
                                                     {"notes", kept.notes}, {"category", kept.category},
                                                     {"entry_type", "password"}, {"totp_secret", kept.totp_secret},
                                                     {"custom_fields", "[]"}, {"tags", ""}}})
                                 .dump();
    EXPECT_EQ(commands::import_entries(list, *state), 1u);
    EXPECT_EQ(testing::plain_entries(vault), std::vector<EntryInput>{kept});
    // Elements that hold nothing of an entry are left out, never made into entries of defaults.
    EXPECT_EQ(commands::import_entries(R"([5, "x", [1], {}, {"other": 1}, {"title": null}])", *state), 0u);
    for (const char* bad : {"", "{\"title\": \"x\"}", "[{"}) {
        const auto refused = commands::import_entries(bad, *state);
        ASSERT_FALSE(refused) << bad;
        EXPECT_TRUE(refused.error().starts_with("Lista de entradas inválida: ")) << refused.error();
    }
    EXPECT_EQ(stored_entries(), 1u);
    EXPECT_EQ(telemetry.summary(), (std::vector<std::string>{R"(feature_used {"count":1,"name":"import_entries"})",
                                                             R"(feature_used {"count":0,"name":"import_entries"})"}));
}

// The entries of one import are sealed one after another into the same working texts: each
// comes out whole (a short field written after a long one keeps nothing of it) and every stored
// field, of every entry, has a nonce of its own.
class ImportAddingTest : public testing::SharedVaultTest {
protected:
    ImportAddingTest() { vault.install_key(testing::test_key()); }
};

TEST_F(ImportAddingTest, EveryFieldOfEveryImportedEntryHasItsOwnNonce) {
    constexpr int kEntries = 150;
    std::vector<EntryInput> sent;
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < kEntries; ++i) {
        const std::string n = std::to_string(i);
        // Odd entries are short where even ones are long.
        const std::string pad = i % 2 == 0 ? std::string(60, 'x') : "";
        EntryInput e = entry_input("Entrada " + n + pad, "usuario" + pad, "clave " + n, "https://" + n + ".example",
                                   "notas " + n + pad, "Cat " + std::to_string(i % 3));
        e.totp_secret = "JBSWY3DP" + pad;
        e.custom_fields = R"([{"name":"pin","value":")" + n + R"(","hidden":true}])";
        e.tags = "t" + n + pad;
        list.push_back({{"title", e.title}, {"username", e.username}, {"password", e.password}, {"url", e.url},
                        {"notes", e.notes}, {"category", e.category}, {"entry_type", "password"},
                        {"totp_secret", e.totp_secret}, {"custom_fields", e.custom_fields}, {"tags", e.tags}});
        sent.push_back(std::move(e));
    }
    ASSERT_EQ(commands::import_entries(list.dump(), *state), static_cast<std::uint64_t>(kEntries));

    std::sort(sent.begin(), sent.end(), [](const EntryInput& a, const EntryInput& b) {
        return std::tie(a.title, a.username) < std::tie(b.title, b.username);
    });
    EXPECT_EQ(testing::plain_entries(vault), sent);
    std::set<std::string> nonces;
    std::size_t fields = 0;
    auto rows = vault.connection().prepare(
        "SELECT title, username, password_enc, url, notes, totp_secret, custom_fields, tags FROM entries");
    ASSERT_TRUE(rows);
    while (rows->step().value_or(false)) {
        for (int column = 0; column < 8; ++column) {
            const std::string stored = rows->column_text(column).value_or("");
            const auto raw = base64_decode(stored);
            ASSERT_TRUE(raw && raw->size() > 12) << "column " << column << ": " << stored;
            nonces.insert(std::string(raw->begin(), raw->begin() + 12));
            ++fields;
        }
    }
    EXPECT_EQ(fields, 8u * kEntries);
    EXPECT_EQ(nonces.size(), fields);
}

}  // namespace
}  // namespace tolvarium
