// The journal of an account's master-password change lives and dies with the re-encryption it
// belongs to, and an account's re-encryption keeps every entry's client time.

#include <gtest/gtest.h>

#include "cloud/account/key_change_transitions.hpp"
#include "key_fixture.hpp"
#include "vault/field_cipher.hpp"
#include "vault/key_adoption.hpp"
#include "vault/key_change_journal.hpp"

namespace tolvarium::testing {
namespace {

constexpr const char* kAccountSalt = "c2FsdC1vZi10aGUtYWNjdA==";

class KeyChangeJournalTest : public KeyTest {
protected:
    SecretKey make_account_vault(const std::string& password) {
        const SecretKey key = derive_vault_key(password, kAccountSalt).value();
        EXPECT_TRUE(vault.set_setting("salt", "placeholder"));
        EXPECT_TRUE(vault.set_setting("verifier", encrypt_field(kVerifierPlaintext, key).value()));
        vault.install_key(key);
        vault.set_session(CloudSession{"a", "r", "u", "e@x.example", kAccountSalt});
        fill(2);
        sql("UPDATE entries SET client_updated_at = '2024-0' || id || '-01T00:00:00+00:00'");
        return key;
    }
    std::string client_times() {
        std::string out;
        const auto entries = statements::select_all_entries(vault.connection());
        for (const Entry& e : entries.value()) {
            out += e.client_updated_at + ";";
        }
        return out;
    }
    KeyChangeStage stage() { return read_key_change_stage(vault.connection()); }
};

TEST_F(KeyChangeJournalTest, AnAccountsChangeRecordsTheAccountsHalfAndKeepsClientTimes) {
    make_account_vault("old pw");
    const std::string times = client_times();
    ASSERT_TRUE(vault.change_master_password_cloud("old pw", "new pw", key_change_step(KeyChangeEvent::LocalKeyReplaced)));
    EXPECT_EQ(stage(), KeyChangeStage::AccountPending);
    EXPECT_EQ(client_times(), times);
    expect_all_readable(derive_vault_key("new pw", kAccountSalt).value(), "after the change");
}

TEST_F(KeyChangeJournalTest, AFailedReencryptionLeavesNoJournalBehind) {
    make_account_vault("old pw");
    // An entry that does not open under the old key makes the whole change fail.
    sql("UPDATE entries SET notes = '" + encrypt_field("x", derive_vault_key("other", kAccountSalt).value()).value() +
        "' WHERE id = 1");
    const std::string before = snapshot(vault.connection());
    EXPECT_FALSE(vault.change_master_password_cloud("old pw", "new pw", key_change_step(KeyChangeEvent::LocalKeyReplaced)));
    EXPECT_EQ(stage(), KeyChangeStage::None);
    EXPECT_EQ(snapshot(vault.connection()), before);
}

TEST_F(KeyChangeJournalTest, AdoptingTheAccountsNewKeyReencryptsWithTheInstalledOne) {
    make_account_vault("old pw");
    const std::string times = client_times();
    const SecretKey new_key = derive_vault_key("new pw", kAccountSalt).value();
    ASSERT_TRUE(adopt_new_account_key(vault, new_key, key_change_step(KeyChangeEvent::FileBroughtUnderKey)));
    EXPECT_EQ(*vault.require_key(), new_key);
    EXPECT_TRUE(vault.verify_key(new_key));
    EXPECT_EQ(stage(), KeyChangeStage::UploadPending);
    EXPECT_EQ(client_times(), times);
    expect_all_readable(new_key, "after adopting");

    // An installed key that does not open the file changes nothing.
    vault.install_key(derive_vault_key("stranger", kAccountSalt).value());
    const std::string before = snapshot(vault.connection());
    EXPECT_EQ(adopt_new_account_key(vault, derive_vault_key("newer", kAccountSalt).value(),
                                    key_change_step(KeyChangeEvent::FileBroughtUnderKey)).error().kind(),
              VaultError::Kind::WrongPassword);
    EXPECT_EQ(snapshot(vault.connection()), before);
}

}  // namespace
}  // namespace tolvarium::testing
