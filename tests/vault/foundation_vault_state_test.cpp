#include <gtest/gtest.h>

#include <functional>

#include "helpers/vault_fixture.hpp"
#include "helpers/vault_inspection.hpp"
#include "vault/field_cipher.hpp"
#include "vault/settings.hpp"

namespace tolvarium {
namespace {

using testing::test_key;
using testing::VaultTest;

TEST_F(VaultTest, NewStateIsLockedSignedOutIdleWithoutBackOff) {
    EXPECT_TRUE(vault.is_locked());
    EXPECT_FALSE(vault.session().has_value());
    EXPECT_EQ(vault.sync_status(), SyncStatus{});
    EXPECT_EQ(vault.sync_status().state, SyncState::Idle);
    EXPECT_FALSE(vault.locked_until().has_value());
    EXPECT_EQ(vault.failed_attempts(), 0u);
    auto key = vault.require_key();
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().text(), "El vault está bloqueado");
}

// A key derived from material read before one of these steps must not be installed after it.
TEST_F(VaultTest, KeyTicketGoesStaleWhenKeyMaterialChangesOrTheVaultLocks) {
    struct Case {
        const char* step;
        std::function<void(Vault&)> run;
        bool stale;
    };
    const std::string other_file = (tmp.path() / "other.db").string();
    const Case cases[] = {
        {"lock", [](Vault& v) { v.clear_key(); }, true},
        {"new salt", [](Vault& v) { ASSERT_TRUE(v.set_setting("salt", "AAAA")); }, true},
        {"new verifier", [](Vault& v) { ASSERT_TRUE(v.set_setting("verifier", "x")); }, true},
        {"verifier deleted", [](Vault& v) { ASSERT_TRUE(v.delete_setting("verifier")); }, true},
        {"reset", [](Vault& v) { ASSERT_TRUE(v.reset()); }, true},
        {"other file", [&](Vault& v) { ASSERT_TRUE(v.reopen(other_file)); }, true},
        {"another unlock", [](Vault& v) { v.install_key(test_key(3)); }, false},
        {"other setting", [](Vault& v) { ASSERT_TRUE(v.set_setting("ui_locale", "en")); }, false},
    };
    for (const auto& c : cases) {
        vault.install_key(test_key(3));
        const KeyTicket ticket = vault.key_ticket();
        c.run(vault);
        const bool locked_before = vault.is_locked();
        EXPECT_EQ(vault.install_key_if_current(test_key(4), ticket), !c.stale) << c.step;
        if (c.stale) {
            EXPECT_EQ(vault.is_locked(), locked_before) << c.step << ": nothing installed";
            if (!locked_before) {
                EXPECT_EQ(*vault.require_key(), test_key(3)) << c.step;
            }
        } else {
            EXPECT_EQ(*vault.require_key(), test_key(4)) << c.step;
        }
    }
}

TEST_F(VaultTest, LockFlagFollowsTheKeyWithoutTheLock) {
    SharedVault shared{std::move(vault)};
    EXPECT_TRUE(shared.is_locked_without_waiting());
    shared.lock()->install_key(test_key());
    EXPECT_FALSE(shared.is_locked_without_waiting());
    auto held = shared.lock();  // a long command holds the lock: the flag still answers
    EXPECT_FALSE(shared.is_locked_without_waiting());
    held->clear_key();
    EXPECT_TRUE(shared.is_locked_without_waiting());
    held->install_key_if_current(test_key(), held->key_ticket());
    EXPECT_FALSE(shared.is_locked_without_waiting());
}

TEST(VaultErrorText, EachVariantShowsItsMessage) {
    struct Case {
        VaultError error;
        const char* text;
    };
    const Case cases[] = {
        {VaultError::locked(), "El vault está bloqueado"},
        {VaultError::already_initialized(), "El vault ya está inicializado"},
        {VaultError::wrong_password(), "Contraseña maestra incorrecta"},
        {VaultError::db("disk I/O error"), "Error de base de datos: disk I/O error"},
        {VaultError::crypto("Invalid padding"), "Error de cifrado: Invalid padding"},
        {VaultError::other("Vault no inicializado"), "Vault no inicializado"},
        {VaultError::db(""), "Error de base de datos: "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.text(), c.text);
}

TEST_F(VaultTest, RollbackOutsideATransactionStillReportsTheGivenError) {
    const DbError given{SQLITE_FULL, "database or disk is full"};
    const VaultError e = rollback_with_error(vault.connection(), given);
    EXPECT_EQ(e.kind(), VaultError::Kind::Db);
    EXPECT_EQ(e.text(), "Error de base de datos: database or disk is full");
}

TEST_F(VaultTest, RollbackUndoesAnOpenTransaction) {
    ASSERT_TRUE(vault.connection().execute_batch("BEGIN IMMEDIATE"));
    ASSERT_TRUE(vault.set_setting("k", "v"));
    (void)rollback_with_error(vault.connection(), DbError{SQLITE_ERROR, "x"});
    EXPECT_FALSE(vault.get_setting("k"));
}

TEST_F(VaultTest, KeyBytesAreZeroedWhenReplacedOrDropped) {
    vault.install_key(test_key(0xAB));
    const std::uint8_t* held = VaultInspection::held_key(vault)->bytes().data();
    vault.install_key(test_key(0xCD));
    // The optional's storage is reused: the new key sits where the old one was, so check the
    // source of a replacement through a copy that is moved away.
    SecretKey moved_from = test_key(0x11);
    SecretKey target = std::move(moved_from);
    for (auto b : moved_from.bytes()) EXPECT_EQ(b, 0);
    EXPECT_EQ(target.bytes()[0], 0x11);

    vault.clear_key();
    EXPECT_TRUE(vault.is_locked());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(held[i], 0) << "byte " << i;
}

TEST_F(VaultTest, VerifyKeyAnswersForEachStoredVerifier) {
    const auto right = test_key(1);
    EXPECT_TRUE(vault.verify_key(right)) << "no verifier stored";

    ASSERT_TRUE(vault.set_setting("verifier", ""));
    EXPECT_TRUE(vault.verify_key(right)) << "empty verifier";

    ASSERT_TRUE(vault.set_setting("verifier", encrypt_field(kVerifierPlaintext, right).value()));
    EXPECT_TRUE(vault.verify_key(right));
    EXPECT_FALSE(vault.verify_key(test_key(2)));

    ASSERT_TRUE(vault.set_setting("verifier", encrypt_field("something else", right).value()));
    EXPECT_FALSE(vault.verify_key(right)) << "decrypts, but not to the verifier text";

    ASSERT_TRUE(vault.set_setting("verifier", "%%%"));
    EXPECT_FALSE(vault.verify_key(right)) << "not Base64";
}

TEST_F(VaultTest, VerifierThatCannotBeReadDoesNotLetAKeyIn) {
    // A database failure must not read as "no verifier stored" (which would accept any key).
    ASSERT_TRUE(vault.connection().execute_batch("DROP TABLE settings"));
    EXPECT_FALSE(vault.verify_key(test_key(1)));
}

TEST_F(VaultTest, InitializedNeedsBothSaltAndVerifier) {
    EXPECT_FALSE(vault.is_initialized());
    ASSERT_TRUE(vault.set_setting("salt", ""));
    EXPECT_FALSE(vault.is_initialized());
    ASSERT_TRUE(vault.set_setting("verifier", ""));
    EXPECT_TRUE(vault.is_initialized());
    ASSERT_TRUE(vault.delete_setting("salt"));
    EXPECT_FALSE(vault.is_initialized());
}

}  // namespace
}  // namespace tolvarium
