// Local set-up, installing an account key, master-password changes and reset.
#include <gtest/gtest.h>

#include "cloud/account/key_change_transitions.hpp"
#include "key_fixture.hpp"
#include "support/rfc3339.hpp"

namespace tolvarium::testing {
namespace {

class MasterKeyTest : public KeyTest {};

TEST_F(MasterKeyTest, InitWritesSaltAndVerifierAndUnlocksOnce) {
    vault.clear_key();
    ASSERT_TRUE(vault.init("correct horse"));
    const auto salt = base64_decode(vault.get_setting("salt").value()).value();
    ASSERT_EQ(salt.size(), 16u);
    ASSERT_TRUE(!vault.is_locked());
    EXPECT_EQ(*vault.require_key(), derive_key_from_salt("correct horse", salt));
    EXPECT_TRUE(vault.verify_key(*vault.require_key()));
    EXPECT_FALSE(vault.verify_key(test_key()));

    const auto before = snapshot(vault.connection());
    auto again = vault.init("other");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().text(), "El vault ya está inicializado");
    EXPECT_EQ(snapshot(vault.connection()), before);
}

TEST_F(MasterKeyTest, InitWithASaltButNoVerifierReplacesTheSalt) {
    vault.clear_key();
    ASSERT_TRUE(vault.set_setting("salt", base64_encode(kFixedSalt)));
    ASSERT_TRUE(vault.init("pw"));
    EXPECT_NE(vault.get_setting("salt").value(), base64_encode(kFixedSalt));
    EXPECT_TRUE(vault.get_setting("verifier").has_value());
}

TEST_F(MasterKeyTest, SetupWithKeyOnAnInitialisedFileKeepsTheSaltAndRenewsTheVerifier) {
    ASSERT_TRUE(vault.set_setting("salt", "keep-me"));
    ASSERT_TRUE(vault.set_setting("verifier", encrypt_field(kVerifierPlaintext, test_key(1)).value()));
    const auto old_verifier = vault.get_setting("verifier").value();
    const CloudSession session{"access", "refresh", "user-1", "a@b.example", base64_encode(kFixedSalt)};

    ASSERT_TRUE(vault.setup_with_key(test_key(2), session));
    EXPECT_EQ(vault.get_setting("salt").value(), "keep-me");
    const auto verifier = vault.get_setting("verifier").value();
    EXPECT_NE(verifier, old_verifier);
    EXPECT_EQ(decrypt_field(verifier, test_key(2)).value(), kVerifierPlaintext);
    EXPECT_EQ(*vault.require_key(), test_key(2));
    EXPECT_EQ(vault.session(), session);
}

TEST_F(MasterKeyTest, SetupWithKeyOnAnEmptyFileInitialisesIt) {
    vault.clear_key();
    ASSERT_FALSE(vault.is_initialized());
    ASSERT_TRUE(vault.setup_with_key(test_key(3), CloudSession{}));
    EXPECT_TRUE(vault.is_initialized());
    EXPECT_EQ(base64_decode(vault.get_setting("salt").value()).value().size(), 16u);
    EXPECT_TRUE(vault.verify_key(test_key(3)));
}

TEST_F(MasterKeyTest, SetupWithKeyThatCannotWriteInstallsNothing) {
    ASSERT_TRUE(vault.set_setting("salt", "s"));
    ASSERT_TRUE(vault.set_setting("verifier", "v"));
    sql("CREATE TRIGGER no_writes BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'read-only settings'); END");
    auto installed = vault.setup_with_key(test_key(5), CloudSession{"a", "r", "u", "e", "s"});
    ASSERT_FALSE(installed.has_value());
    EXPECT_EQ(installed.error().text(), "Error de base de datos: read-only settings");
    EXPECT_EQ(*vault.require_key(), test_key());
    EXPECT_FALSE(vault.session().has_value());
}

TEST_F(MasterKeyTest, SetupWithKeyEncryptsEntriesLeftInClear) {
    sql("INSERT INTO entries (title, username, client_updated_at) VALUES ('clear title', 'clear user', 'x')");
    ASSERT_TRUE(vault.setup_with_key(test_key(6), CloudSession{}));
    auto listed = vault.list_active_entries().value();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].title, "clear title");
    EXPECT_EQ(open(stored(listed[0].id, "title"), test_key(6)), "clear title");
}

TEST_F(MasterKeyTest, LocalChangeMovesEverythingToTheNewPasswordAndSalt) {
    make_local_vault("old pw");
    fill();
    // A row carried over from a first-version file keeps a plain "[]" in custom_fields.
    const auto migrated = add_titled("migrated");
    sql("UPDATE entries SET custom_fields='[]' WHERE id=" + std::to_string(migrated));
    sql("UPDATE entries SET updated_at='u-keep', synced_at='s-keep'");

    ASSERT_TRUE(vault.change_master_password("old pw", "new pw"));

    const auto salt = base64_decode(vault.get_setting("salt").value()).value();
    EXPECT_NE(base64_encode(salt), base64_encode(kFixedSalt));
    const SecretKey new_key = derive_key_from_salt("new pw", salt);
    EXPECT_EQ(*vault.require_key(), new_key);
    EXPECT_TRUE(vault.verify_key(new_key));
    expect_all_readable(new_key, "after change");
    EXPECT_EQ(open(stored(migrated, "custom_fields"), new_key), "[]");

    // Every entry carries the change's time as a valid RFC 3339 client time; nothing else moves.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT client_updated_at) FROM entries"), 1);
    const auto client_time = stored(migrated, "client_updated_at");
    EXPECT_TRUE(parse_rfc3339(client_time).has_value()) << client_time;
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries WHERE updated_at='u-keep' AND synced_at='s-keep'"),
              count("SELECT COUNT(*) FROM entries"));

    // The history still holds the earlier passwords, now under the new key.
    const auto first = vault.list_active_entries().value().at(0).id;
    const auto history = vault.list_password_history(first).value();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(vault.get_history_password(history[0].id, first).value(), "pass 0");
}

TEST_F(MasterKeyTest, WrongOldPasswordChangesNothing) {
    const auto key = make_local_vault("old pw");
    fill(1);
    const auto before = snapshot(vault.connection());
    auto changed = vault.change_master_password("not it", "new pw");
    ASSERT_FALSE(changed.has_value());
    EXPECT_EQ(changed.error().text(), "Contraseña maestra incorrecta");
    EXPECT_EQ(snapshot(vault.connection()), before);
    EXPECT_EQ(*vault.require_key(), key);
}

TEST_F(MasterKeyTest, AFieldUnderAnotherKeyAbortsTheWholeChange) {
    const auto key = make_local_vault("old pw");
    fill(2);
    const auto last = add_titled("stranger");
    sql("UPDATE entries SET notes='" + seal("foreign", test_key(8)) + "' WHERE id=" + std::to_string(last));
    const auto before = snapshot(vault.connection());
    auto changed = vault.change_master_password("old pw", "new pw");
    ASSERT_FALSE(changed.has_value());
    // Named by id, so that the user can find the entry that blocks the change.
    EXPECT_EQ(changed.error().text(), "Error de cifrado: la entrada con id " + std::to_string(last) +
                                          " no se puede descifrar: Descifrado fallido — contraseña incorrecta o "
                                          "datos corruptos");
    EXPECT_EQ(snapshot(vault.connection()), before);
    EXPECT_EQ(*vault.require_key(), key);
}

TEST_F(MasterKeyTest, CloudChangeKeepsTheSaltsAndDerivesFromTheAccountSalt) {
    const std::string account_salt = base64_encode(std::string_view("account-salt-16b"));
    const SecretKey old_key = derive_vault_key("old pw", account_salt).value();
    ASSERT_TRUE(vault.set_setting("salt", "placeholder"));
    ASSERT_TRUE(vault.set_setting("cloud_enc_salt", account_salt));
    ASSERT_TRUE(vault.set_setting("verifier", encrypt_field(kVerifierPlaintext, old_key).value()));
    vault.install_key(old_key);
    vault.set_session(CloudSession{"a", "r", "u", "e@x.example", account_salt});
    fill(1);

    ASSERT_TRUE(vault.change_master_password_cloud("old pw", "new pw", key_change_step(KeyChangeEvent::LocalKeyReplaced)));
    const SecretKey new_key = derive_vault_key("new pw", account_salt).value();
    EXPECT_EQ(*vault.require_key(), new_key);
    EXPECT_EQ(vault.get_setting("salt").value(), "placeholder");
    EXPECT_EQ(vault.get_setting("cloud_enc_salt").value(), account_salt);
    ASSERT_TRUE(vault.session().has_value());
    EXPECT_EQ(vault.session()->enc_salt, account_salt);
    expect_all_readable(new_key, "after cloud change");
}

TEST_F(MasterKeyTest, ChangesRefusedForTheWrongModeOrAMissingSetup) {
    vault.set_session(CloudSession{"a", "r", "u", "e", "c2FsdA=="});
    EXPECT_EQ(vault.change_master_password("a", "b").error().text(), "Modo cloud: usa change_master_password_cloud.");
    vault.clear_session();
    EXPECT_EQ(vault.change_master_password_cloud("a", "b", key_change_step(KeyChangeEvent::LocalKeyReplaced)).error().text(), "No hay sesión cloud activa");
    EXPECT_EQ(vault.change_master_password("a", "b").error().text(), "Vault no inicializado");
    ASSERT_TRUE(vault.set_setting("salt", "not base64!"));
    EXPECT_EQ(vault.change_master_password("a", "b").error().kind(), VaultError::Kind::Crypto);
}

TEST_F(MasterKeyTest, AMissingVerifierNeverProvesTheOldPassword) {
    ASSERT_TRUE(vault.set_setting("salt", base64_encode(kFixedSalt)));
    EXPECT_EQ(vault.change_master_password("anything", "new").error().text(), "Contraseña maestra incorrecta");
}

TEST_F(MasterKeyTest, ResetEmptiesEntriesSettingsAndHistoryButKeepsTheAccessLog) {
    make_local_vault("pw");
    fill(2);
    vault.set_session(CloudSession{"a", "r", "u", "e", "s"});
    vault.log_access("unlock_ok", "");
    ASSERT_TRUE(vault.reset());
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM settings"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM password_history"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM access_log"), 1);
    EXPECT_TRUE(vault.is_locked());
    EXPECT_FALSE(vault.session().has_value());
    EXPECT_FALSE(vault.is_initialized());

    // A vault set up again over the reset one changes its password without tripping on old rows.
    ASSERT_TRUE(vault.init("fresh"));
    add_titled("new entry");
    EXPECT_TRUE(vault.change_master_password("fresh", "fresher").has_value());
}

TEST_F(MasterKeyTest, AFirstVersionFileListsAndChangesItsPasswordAfterTheUpgrade) {
    const std::string path = (tmp.path() / "first-version.db").string();
    const SecretKey old_key = derive_key_from_salt("old pw", kFixedSalt);
    {
        auto raw = Connection::open(path);
        ASSERT_TRUE(raw.has_value());
        ASSERT_TRUE(raw->execute_batch(
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "CREATE TABLE entries (id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, username TEXT DEFAULT '',"
            " password_enc TEXT DEFAULT '', url TEXT DEFAULT '', notes TEXT DEFAULT '', category TEXT DEFAULT 'General',"
            " created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);"));
        auto insert = raw->prepare(
            "INSERT INTO entries (title, username, password_enc) VALUES (?1, ?2, ?3);");
        ASSERT_TRUE(insert.has_value());
        ASSERT_TRUE(insert->bind(1, seal("old entry", old_key)));
        ASSERT_TRUE(insert->bind(2, seal("someone", old_key)));
        ASSERT_TRUE(insert->bind(3, seal("old secret", old_key)));
        ASSERT_TRUE(insert->run());
        auto salt = raw->prepare("INSERT INTO settings VALUES ('salt', ?1), ('verifier', ?2)");
        ASSERT_TRUE(salt.has_value());
        ASSERT_TRUE(salt->bind(1, base64_encode(kFixedSalt)));
        ASSERT_TRUE(salt->bind(2, encrypt_field(kVerifierPlaintext, old_key).value()));
        ASSERT_TRUE(salt->run());
    }
    Vault upgraded(open_database(path).value());
    upgraded.install_key(old_key);
    ASSERT_TRUE(upgraded.encrypt_plaintext_fields());
    auto listed = upgraded.list_active_entries();
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].title, "old entry");
    EXPECT_EQ((*listed)[0].custom_fields, "[]");

    ASSERT_TRUE(upgraded.change_master_password("old pw", "new pw"));
    listed = upgraded.list_active_entries();
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].title, "old entry");
    EXPECT_EQ((*listed)[0].username, "someone");
    EXPECT_EQ((*listed)[0].custom_fields, "[]");
    EXPECT_EQ(upgraded.get_password((*listed)[0].id).value(), "old secret");
}

}  // namespace
}  // namespace tolvarium::testing
