// An unlock derives its key with the Vault lock released. Whatever changes the key material or
// locks the vault in that window must win: the unlock that started before it installs nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "command_test_support.hpp"
#include "commands/entry_commands.hpp"
#include "commands/vault_change_password.hpp"
#include "commands/vault_commands.hpp"
#include "commands/vault_unlock.hpp"
#include "platform/app_identity.hpp"
#include "vault/database_file.hpp"

namespace tolvarium {
namespace {

// A master-password change in local mode never reaches the account operations.
class NoCloud : public PasswordChangeCloud {
public:
    std::expected<std::string, std::string> with_session(SharedVault&) override {
        return std::unexpected(std::string("no session"));
    }
    CloudResult<void> update_account_password(const std::string&, const std::string&, const std::string&) override {
        return std::unexpected(CloudError::message("no session"));
    }
    CloudResult<void> clear_remote_recovery_codes(const std::string&, const std::string&) override {
        return std::unexpected(CloudError::message("no session"));
    }
    void do_sync(SharedVault&, const std::string&, const std::string&) override {}
};

class UnlockRaceTest : public testing::SharedVaultTest {
protected:
    // An unlock whose derivation answers `derived` after `meanwhile` has run to its end: the
    // competing command lands exactly in the window where the unlock holds no lock.
    UnlockServices overlapped_by(std::function<void()> meanwhile, const SecretKey& derived) {
        UnlockServices services;
        services.derive = [derived](std::string_view, std::string_view) -> std::expected<SecretKey, std::string> {
            return derived;
        };
        services.run_blocking = [meanwhile = std::move(meanwhile)](const std::function<void()>& work)
            -> std::expected<void, std::string> {
            meanwhile();
            work();
            return {};
        };
        return services;
    }

    // The key the vault holds now: what a derivation from the current password gives.
    SecretKey current_key() { return vault.require_key().value(); }

    NoCloud cloud;
};

TEST_F(UnlockRaceTest, UnlockOverlappingAPasswordChangeInstallsNothingAndLaterEntriesOpenWithTheNewPassword) {
    testing::write_key_check(vault, testing::kKnownSalt, testing::old_master_key());
    vault.install_key(testing::old_master_key());
    const std::vector<std::string> passwords = {testing::kOldMaster, testing::kNewMaster, "third master"};
    ASSERT_TRUE(commands::add_entry(testing::entry_input("before", "ana", "p0"), *state));
    const std::int64_t edited = *commands::add_entry(testing::entry_input("edited", "ana", "e0"), *state);

    std::vector<EntryInput> expected = {testing::entry_input("before", "ana", "p0")};
    for (std::size_t round = 0; round + 1 < passwords.size(); ++round) {
        const std::string& old_password = passwords[round];
        const std::string& new_password = passwords[round + 1];
        CommandResult<std::optional<std::string>> changed;
        auto services = overlapped_by(
            [&] { changed = commands::vault_change_password(old_password, new_password, *state, cloud); },
            current_key());

        EXPECT_EQ(commands::vault_unlock(old_password, *state, services), false) << "round " << round;
        ASSERT_TRUE(changed) << changed.error();
        EXPECT_TRUE(vault.verify_key(current_key())) << "the change's key stays installed, round " << round;

        const std::string title = "added after change " + std::to_string(round);
        ASSERT_TRUE(commands::add_entry(testing::entry_input(title, "ana", "secret " + title), *state));
        expected.push_back(testing::entry_input(title, "ana", "secret " + title));
        ASSERT_TRUE(commands::update_entry(edited, testing::entry_input("edited", "ana", "e" + title), *state));
    }
    expected.push_back(testing::entry_input("edited", "ana", "eadded after change 1"));

    // A restart: a fresh state on the same file, unlocked with the last password for real.
    auto reopened = open_database((tmp.path() / kAppIdentifier / "vault.db").string());
    ASSERT_TRUE(reopened);
    SharedVault restarted{Vault(std::move(*reopened))};
    ASSERT_EQ(commands::vault_unlock(passwords.back(), restarted), true);
    auto actual = testing::plain_entries(VaultInspection::without_lock(restarted));
    std::sort(expected.begin(), expected.end(), [](const EntryInput& a, const EntryInput& b) {
        return std::tie(a.title, a.username) < std::tie(b.title, b.username);
    });
    EXPECT_EQ(actual, expected);
}

TEST_F(UnlockRaceTest, LockThatAnsweredDuringAnUnlockLeavesTheVaultLocked) {
    const SecretKey right = testing::test_key(21);
    testing::write_key_check(vault, testing::kKnownSalt, right);
    UnlockServices plain;
    plain.derive = [right](std::string_view, std::string_view) -> std::expected<SecretKey, std::string> {
        return right;
    };
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(commands::vault_unlock("right", *state, plain), true) << "round " << round;
        bool lock_answered = false;
        auto services = overlapped_by(
            [&] {
                commands::vault_lock(*state);
                lock_answered = true;
            },
            right);

        EXPECT_EQ(commands::vault_unlock("right", *state, services), false) << "round " << round;
        ASSERT_TRUE(lock_answered);
        EXPECT_TRUE(commands::vault_is_locked(*state)) << "round " << round;
        EXPECT_EQ(commands::add_entry(testing::entry_input("x"), *state),
                  CommandResult<std::int64_t>(std::unexpected(std::string("El vault está bloqueado"))));
    }
    EXPECT_EQ(vault.failed_attempts(), 0u) << "a stale attempt proves nothing about the password";
}

}  // namespace
}  // namespace tolvarium
