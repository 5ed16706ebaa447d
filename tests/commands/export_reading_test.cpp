#include "commands/export_reading.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "command_test_support.hpp"
#include "helpers/first_version_schema.hpp"
#include "commands/auto_backup.hpp"
#include "commands/backup_commands.hpp"
#include "commands/csv_import_export.hpp"
#include "vault/bound_statement.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium {
namespace {

using testing::count_log_events;
using testing::entry_input;
using testing::TelemetryRecorder;

// A vault whose entries include some that the exports cannot read whole: sealed (in part or
// entirely) under another key, as a change from another device or a damaged row leaves them.
class ExportOfUnreadableEntriesTest : public testing::SharedVaultTest {
protected:
    ExportOfUnreadableEntriesTest() {
        vault.install_key(testing::test_key());
        std::filesystem::create_directory(folder());
        set_auto_backup_config(vault, true, 168, folder().string(), -1);
    }

    std::int64_t add(const EntryInput& input) {
        auto id = vault.add_entry(input);
        EXPECT_TRUE(id) << id.error().text();
        return id.value_or(-1);
    }
    // Overwrites one stored column with `text` sealed under a key the vault does not hold.
    void seal_under_other_key(std::int64_t id, const std::string& column, const std::string& text) {
        const std::string sealed = encrypt_field(text, testing::test_key(99)).value();
        ASSERT_TRUE(run_bound(vault.connection(), "UPDATE entries SET " + column + "=?1 WHERE id=?2", {sealed, id}));
    }
    std::filesystem::path folder() const { return tmp.path() / "backups"; }
    bool folder_is_empty() const { return std::filesystem::is_empty(folder()); }

    TelemetryRecorder telemetry{*state};
};

TEST_F(ExportOfUnreadableEntriesTest, EveryExportFailsNamingTheEntriesItCouldNotRead) {
    add(entry_input("Correo", "ana", "pw", "https://mail.example"));
    const auto bank = add(entry_input("Banco", "ana", "secreto", "https://bank.example"));
    seal_under_other_key(bank, "password_enc", "secreto");
    const auto other = add(entry_input("Otro", "luis"));
    seal_under_other_key(other, "title", "Otro");

    const std::string expected =
        "No se puede exportar: hay entradas que no se pueden descifrar: \"Banco\" (id " + std::to_string(bank) +
        "), una entrada sin título legible (id " + std::to_string(other) + ")";
    const std::pair<const char*, std::function<CommandResult<std::string>()>> exports[] = {
        {"csv", [&] { return commands::export_entries_csv(*state); }},
        {"backup", [&] { return commands::export_encrypted_backup("clave", *state); }},
        {"automatic backup now", [&] { return commands::auto_backup_now(*state); }},
    };
    for (const auto& [name, run] : exports) EXPECT_EQ(run(), std::unexpected(expected)) << name;
    EXPECT_TRUE(folder_is_empty());
    EXPECT_TRUE(telemetry.events().empty());

    // The background check logs why, by id only: the log is stored in clear, titles are not.
    run_auto_backup_check(vault);
    const auto log = vault.list_access_log(1).value();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].event_type, "auto_backup_error");
    EXPECT_EQ(log[0].detail, "No se puede exportar: hay entradas que no se pueden descifrar (ids " +
                                 std::to_string(bank) + ", " + std::to_string(other) + ")");
    EXPECT_TRUE(folder_is_empty());
    EXPECT_EQ(count_log_events(vault, "auto_backup"), 0u);
    EXPECT_EQ(vault.get_setting("auto_backup_last"), std::nullopt);
}

TEST_F(ExportOfUnreadableEntriesTest, OnlyTheFieldsAnExportWritesMustDecrypt) {
    auto login = entry_input("Correo", "ana", "pw");
    login.totp_secret = "JBSWY3DPEHPK3PXP";
    const auto id = add(login);
    seal_under_other_key(id, "totp_secret", "JBSWY3DPEHPK3PXP");

    // The CSV carries no TOTP secret, so it is whole; a backup would lose the secret.
    EXPECT_EQ(commands::export_entries_csv(*state), "title,username,password,url,notes,category,type,tags\n"
                                                    "Correo,ana,pw,,,General,password,\n");
    const auto backup = build_backup_json(vault);
    ASSERT_FALSE(backup);
    EXPECT_EQ(backup.error().unreadable_ids, std::vector<std::int64_t>{id});
}

TEST_F(ExportOfUnreadableEntriesTest, ALongListNamesTheFirstTenAndCountsTheRest) {
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 13; ++i) {
        ids.push_back(add(entry_input("E" + std::to_string(i))));
        seal_under_other_key(ids.back(), "notes", "n");
    }
    const auto failure = read_entries_for_export(vault, ExportFields::Csv);
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().unreadable_ids, ids);
    const std::string message = failure.error().error.text();
    EXPECT_TRUE(message.find("\"E9\" (id " + std::to_string(ids[9]) + ") y 3 más") != std::string::npos) << message;
    EXPECT_EQ(message.find("\"E10\""), std::string::npos) << message;
    EXPECT_TRUE(failure.error().log_detail().ends_with(", " + std::to_string(ids[9]) + " y 3 más)"))
        << failure.error().log_detail();
}

// A file of the program's first version: entries had none of the later columns, and its fields
// were sealed as today. The upgrade adds custom_fields with its clear default "[]".
TEST_F(ExportOfUnreadableEntriesTest, AVaultUpgradedFromTheFirstVersionExportsWhole) {
    const std::string path = (tmp.path() / "first-version.db").string();
    {
        auto conn = Connection::open(path).value();
        ASSERT_TRUE(conn.execute_batch(testing::kFirstVersionSchema));
        const auto seal = [](const std::string& plain) { return encrypt_field(plain, testing::test_key()).value(); };
        for (const char* n : {"0", "1"}) {
            ASSERT_TRUE(run_bound(conn, "INSERT INTO entries (title, username, password_enc) VALUES (?1, ?2, ?3)",
                                  {seal(std::string("title-") + n), seal("ana"), seal(std::string("pw-") + n)}));
        }
    }
    ASSERT_TRUE(vault.reopen(path));
    vault.install_key(testing::test_key());
    ASSERT_TRUE(set_auto_backup_config(vault, true, 168, folder().string(), -1));

    EXPECT_EQ(commands::export_entries_csv(*state), "title,username,password,url,notes,category,type,tags\n"
                                                    "title-0,ana,pw-0,,,General,password,\n"
                                                    "title-1,ana,pw-1,,,General,password,\n");
    EXPECT_EQ(build_backup_json(vault).value(),
              R"([{"category":"General","custom_fields":"[]","entry_type":"password","notes":"","password":"pw-0",)"
              R"("tags":"","title":"title-0","totp_secret":"","url":"","username":"ana"},)"
              R"({"category":"General","custom_fields":"[]","entry_type":"password","notes":"","password":"pw-1",)"
              R"("tags":"","title":"title-1","totp_secret":"","url":"","username":"ana"}])");
    EXPECT_TRUE(commands::export_encrypted_backup("clave", *state));
    run_auto_backup_check(vault);
    EXPECT_EQ(count_log_events(vault, "auto_backup"), 1u);
    EXPECT_EQ(count_log_events(vault, "auto_backup_error"), 0u);
    EXPECT_FALSE(folder_is_empty());
}

}  // namespace
}  // namespace tolvarium
