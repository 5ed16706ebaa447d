#include "commands/backup_commands.hpp"

#include <gtest/gtest.h>

#include <array>

#include "command_test_support.hpp"
#include "commands/auto_backup.hpp"
#include "commands/backup_text.hpp"
#include "support/base64.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using testing::entry_input;
using testing::plain_entries;
using testing::TelemetryRecorder;

class BackupTest : public testing::SharedVaultTest {
protected:
    BackupTest() { vault.install_key(testing::test_key()); }

    void add(const EntryInput& input) { ASSERT_TRUE(vault.add_entry(input)); }

    // One entry of every kind, with every field in use somewhere.
    std::vector<EntryInput> fill_every_kind() {
        auto login = entry_input("Correo", "ana", "pw \"1\"", "https://mail.example", "línea 1\nlínea 2", "Personal");
        login.totp_secret = "JBSWY3DPEHPK3PXP";
        login.custom_fields = R"([{"key":"pin","value":"1234"}])";
        login.tags = "correo, trabajo";
        auto note = entry_input("Nota", "", "texto secreto", "", "", "");
        note.entry_type = "note";
        auto card = entry_input("Tarjeta", "", R"({"number":"4111","expiry":"12/30","cvv":"123"})", "", "", "Pagos");
        card.entry_type = "card";
        auto identity = entry_input("Identidad", "", R"({"id_number":"X1","phone":"+34"})", "", "", "Docs");
        identity.entry_type = "identity";
        identity.custom_fields = "";
        for (const auto& e : {login, note, card, identity}) add(e);
        return plain_entries(vault);
    }

    // A version-1 text whose payload is `json` under `password` (one key derivation).
    static std::string hand_made_backup(const std::string& json, const std::string& password) {
        std::array<std::uint8_t, 16> salt{};
        salt.fill(3);
        const SecretKey key = derive_key_from_salt(password, salt);
        return join_backup_text('1', base64_encode(salt), encrypt_field(json, key).value());
    }

    TelemetryRecorder telemetry{*state};
};

TEST_F(BackupTest, ExportThenImportRestoresEveryFieldOfEveryKindAndRefusesDamage) {
    const auto original = fill_every_kind();
    // In the trash: not part of the backup.
    ASSERT_TRUE(vault.add_entry(entry_input("Borrada")));
    auto trashed = vault.list_active_entries().value();
    for (const auto& e : trashed) {
        if (e.title == "Borrada") {
            ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), e.id));
        }
    }

    const auto text = commands::export_encrypted_backup("clave de backup", *state);
    ASSERT_TRUE(text) << text.error();

    // "TVBK", "1", the Base64 of 16 salt bytes, and a field-cipher payload.
    const auto parts = split_backup_text(*text, "1");
    ASSERT_TRUE(parts);
    EXPECT_TRUE(text->starts_with("TVBK.1."));
    EXPECT_EQ(parts->salt_base64.size(), 24u);
    EXPECT_EQ(base64_decode(parts->salt_base64).value().size(), 16u);
    EXPECT_TRUE(is_canonical_base64(parts->payload));

    // Restore into an emptied vault.
    ASSERT_TRUE(vault.connection().execute_batch("DELETE FROM entries"));
    EXPECT_EQ(commands::import_encrypted_backup(*text, "clave de backup", *state), (ImportCounts{4, 0}));
    EXPECT_EQ(plain_entries(vault), original);

    // Damaged texts and a wrong password fail with their message and add nothing.
    std::string bad_salt = *text;
    bad_salt.replace(7, 1, "*");
    struct Case {
        std::string content;
        std::string password;
        std::string error;
    };
    const Case cases[] = {
        {*text, "otra clave", "Contraseña de backup incorrecta o backup corrupto"},
        {text->substr(0, text->size() - 10), "clave de backup", "Contraseña de backup incorrecta o backup corrupto"},
        {*text + "\n", "clave de backup", "Contraseña de backup incorrecta o backup corrupto"},
        // Read as an automatic backup, whose key the backup password does not make.
        {"TVBK.2" + text->substr(6), "clave de backup", "Contraseña de backup incorrecta o backup corrupto"},
        {"TVBK.3" + text->substr(6), "clave de backup", "Formato de backup inválido"},
        {"tvbk" + text->substr(4), "clave de backup", "Formato de backup inválido"},
        {"TVBK.11" + text->substr(6), "clave de backup", "Formato de backup inválido"},
        {"TVBK.1.AAAA", "clave de backup", "Formato de backup inválido"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(commands::import_encrypted_backup(c.content, c.password, *state), std::unexpected(c.error)) << c.content;
    }
    const auto corrupt = commands::import_encrypted_backup(bad_salt, "clave de backup", *state);
    ASSERT_FALSE(corrupt);
    EXPECT_TRUE(corrupt.error().starts_with("Backup corrupto: ")) << corrupt.error();
    EXPECT_EQ(plain_entries(vault), original);

    EXPECT_EQ(telemetry.summary(), (std::vector<std::string>{R"(feature_used {"name":"export_backup"})",
                                                             R"(feature_used {"count":4,"name":"import_backup"})"}));
}

TEST_F(BackupTest, EmptyVaultBacksUpAnEmptyList) {
    EXPECT_EQ(build_backup_json(vault).value(), "[]");
}

TEST_F(BackupTest, BackupJsonCarriesDecryptedFieldsInByteOrderOfMembers) {
    auto login = entry_input("t", "u", "p", "url", "n", "c");
    login.totp_secret = "S";
    add(login);
    EXPECT_EQ(build_backup_json(vault).value(),
              R"([{"category":"c","custom_fields":"[]","entry_type":"password","notes":"n","password":"p",)"
              R"("tags":"","title":"t","totp_secret":"S","url":"url","username":"u"}])");
}

TEST_F(BackupTest, PayloadItemsThatHoldNoEntryAreLeftOutAndCounted) {
    const auto text = hand_made_backup(R"([7, "x", [], {}, {"other": "y"}, {"category": "", "title": "kept"}, {"url": "u"}])", "");
    EXPECT_EQ(commands::import_encrypted_backup(text, "", *state), (ImportCounts{2, 5}));
    auto untitled = entry_input("Sin título", "", "", "u", "", "General");
    EXPECT_EQ(plain_entries(vault), (std::vector<EntryInput>{untitled, entry_input("kept", "", "", "", "", "")}));
}

TEST_F(BackupTest, ACraftedBackupOfEmptyObjectsImportsNothingAndSaysSo) {
    std::string crafted = "[{}";
    for (int i = 1; i < 20000; ++i) crafted += ",{}";
    crafted += "]";
    const auto text = hand_made_backup(crafted, "clave");
    EXPECT_EQ(commands::import_encrypted_backup(text, "clave", *state), (ImportCounts{0, 20000}));
    EXPECT_TRUE(plain_entries(vault).empty());
    EXPECT_EQ(telemetry.summary(), std::vector<std::string>{R"(feature_used {"count":0,"name":"import_backup"})"});
}

TEST_F(BackupTest, AnEmptyPayloadIsADamagedBackup) {
    // No export writes an empty payload, of either version: it is read as damage, not as "[]".
    for (const char version : {'1', '2'}) {
        const std::string text = join_backup_text(version, base64_encode(std::string(16, '\x03')), "");
        EXPECT_EQ(commands::import_encrypted_backup(text, "", *state),
                  std::unexpected(std::string("Contraseña de backup incorrecta o backup corrupto")))
            << version;
    }
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(BackupTest, AutomaticBackupRestoresUnderTheVaultKeyOrTheMasterPasswordItWasMadeWith) {
    // A vault of an account: its key is the one the old master password makes with the account salt.
    ASSERT_TRUE(vault.set_setting("cloud_enc_salt", testing::kKnownSalt));
    vault.install_key(testing::old_master_key());
    const auto original = fill_every_kind();
    const std::string automatic = build_auto_backup(vault).value();
    ASSERT_TRUE(automatic.starts_with("TVBK.2."));
    telemetry.clear();

    struct Case {
        const char* what;
        SecretKey open_key;
        std::string typed;
        CommandResult<ImportCounts> answer;
    };
    const auto wrong = std::unexpected(std::string("Contraseña de backup incorrecta o backup corrupto"));
    const Case cases[] = {
        {"same vault key (any device of the account), nothing typed", testing::old_master_key(), "", ImportCounts{4, 0}},
        {"same vault key, a wrong password typed", testing::old_master_key(), "no es", ImportCounts{4, 0}},
        {"key changed since, nothing typed", testing::new_master_key(), "", wrong},
        {"key changed since, a wrong password typed", testing::new_master_key(), testing::kNewMaster, wrong},
        {"key changed since, the old master password typed", testing::new_master_key(), testing::kOldMaster, ImportCounts{4, 0}},
        {"another account's key", testing::test_key(9), "", wrong},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(vault.connection().execute_batch("DELETE FROM entries"));
        vault.install_key(c.open_key);
        EXPECT_EQ(commands::import_encrypted_backup(automatic, c.typed, *state), c.answer) << c.what;
        EXPECT_EQ(plain_entries(vault), c.answer ? original : std::vector<EntryInput>{}) << c.what;
    }
    EXPECT_EQ(telemetry.events().size(), 3u);
}

// A local change draws a new salt; the backup names the one its key came from, so the old master
// password still opens it, in the changed vault and in a new one after the file was lost.
TEST_F(BackupTest, AnAutomaticBackupOfALocalVaultRestoresWithTheMasterPasswordItWasMadeWith) {
    testing::write_key_check(vault, testing::kKnownSalt, testing::old_master_key());
    vault.install_key(testing::old_master_key());
    const auto original = fill_every_kind();
    const std::string automatic = build_auto_backup(vault).value();
    ASSERT_TRUE(vault.change_master_password(testing::kOldMaster, testing::kNewMaster));
    ASSERT_NE(vault.get_setting("salt"), testing::kKnownSalt);
    ASSERT_TRUE(vault.connection().execute_batch("DELETE FROM entries"));
    EXPECT_EQ(commands::import_encrypted_backup(automatic, testing::kOldMaster, *state), (ImportCounts{4, 0}));
    EXPECT_EQ(plain_entries(vault), original);

    testing::TempDir other_dir;
    ASSERT_TRUE(vault.reopen((other_dir.path() / "vault.db").string()));
    testing::write_key_check(vault, base64_encode(std::string(16, '\x05')), testing::test_key(5));
    vault.install_key(testing::test_key(5));
    EXPECT_EQ(commands::import_encrypted_backup(automatic, testing::kOldMaster, *state), (ImportCounts{4, 0}));
    EXPECT_EQ(plain_entries(vault), original);
}

TEST_F(BackupTest, LockedVaultRefusesBeforeLookingAtTheText) {
    vault.clear_key();
    EXPECT_EQ(commands::export_encrypted_backup("x", *state), std::unexpected(std::string("El vault está bloqueado")));
    EXPECT_EQ(commands::import_encrypted_backup("garbage", "x", *state),
              std::unexpected(std::string("El vault está bloqueado")));
    EXPECT_TRUE(telemetry.events().empty());
}

}  // namespace
}  // namespace tolvarium
