// recovery_unlock tests a code against a copy of the list with the lock released, then unlocks
// with the password it found; whatever happened to the list meanwhile, it must use up exactly the
// record the code opened, and a second use of the code during that unlock must not open again.

#include <gtest/gtest.h>

#include "cloud/recovery/recovery_code.hpp"
#include "cloud/recovery/recovery_entry.hpp"
#include "cloud/recovery/recovery_spending.hpp"
#include "commands/recovery_commands.hpp"
#include "helpers/temp_dir.hpp"
#include "support/base64.hpp"
#include "vault/database_file.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

constexpr const char* kMaster = "la maestra";

RecoveryEntry record_for(const std::string& code, std::uint8_t salt_byte) {
    std::vector<std::uint8_t> salt(16, salt_byte);
    auto wrap = encrypt_field(kMaster, derive_key_from_salt(normalize_recovery_code(code), salt));
    return RecoveryEntry{*wrap, base64_encode(salt)};
}

TEST(RecoveryUnlock, UsesUpTheRecordTheCodeOpenedEvenWhenTheListChangedMeanwhile) {
    const std::vector<std::string> codes = {"AAAA-AAAA-AAAA-AAAA-AAAA-AAAA", "BBBB-BBBB-BBBB-BBBB-BBBB-BBBB",
                                            "CCCC-CCCC-CCCC-CCCC-CCCC-CCCC"};
    const std::vector<RecoveryEntry> records = {record_for(codes[0], 1), record_for(codes[1], 2), record_for(codes[2], 3)};
    const RecoveryEntry newer = record_for("DDDD-DDDD-DDDD-DDDD-DDDD-DDDD", 4);

    struct Case {
        const char* what;
        std::vector<RecoveryEntry> meanwhile;  // the list stored while the code is tested
        std::optional<std::string> answer;     // none: refused with `refusal`
        std::string refusal;
        std::vector<RecoveryEntry> after;
    };
    const std::vector<Case> cases = {
        {"nothing changed", records, kMaster, "", {records[0], records[2]}},
        {"the first code was used meanwhile", {records[1], records[2]}, kMaster, "", {records[2]}},
        // A right code is never called wrong: it was used, or new codes replaced it.
        {"the same code was used meanwhile", {records[0], records[2]}, std::nullopt, kRecoveryCodeSpent, {records[0], records[2]}},
        {"new codes were made meanwhile", {newer}, std::nullopt, kRecoveryCodeRetired, {newer}},
    };
    for (const auto& c : cases) {
        testing::TempDir dir;
        auto connection = open_database((dir.path() / "vault.db").string());
        ASSERT_TRUE(connection);
        SharedVault state{Vault(std::move(*connection))};
        ASSERT_TRUE(store_recovery_entries(*state.lock(), records));

        BlockingRunner change_meanwhile = [&](const std::function<void()>& work) -> std::expected<void, std::string> {
            EXPECT_TRUE(store_recovery_entries(*state.lock(), c.meanwhile));
            if (c.refusal == kRecoveryCodeSpent) remember_spent_recovery_code(*state.lock(), codes[1]);
            work();
            return {};
        };
        const commands::RecoveredUnlock opens = [](SharedVault&, const std::string&) {
            return std::expected<std::optional<std::string>, std::string>(std::nullopt);
        };
        auto answer = commands::recovery_unlock(codes[1], state, change_meanwhile, opens);
        if (c.answer) {
            ASSERT_TRUE(answer) << c.what << ": " << answer.error();
            EXPECT_EQ(answer->master_password, *c.answer) << c.what;
        } else {
            EXPECT_EQ(answer, std::unexpected(c.refusal)) << c.what;
        }
        EXPECT_EQ(load_recovery_entries(*state.lock()), c.after) << c.what;
    }
}

TEST(RecoveryUnlock, ASecondUseOfTheCodeWhileItsUnlockRunsIsRefused) {
    const std::string code = "AAAA-AAAA-AAAA-AAAA-AAAA-AAAA";
    const std::vector<RecoveryEntry> records = {record_for(code, 1), record_for("BBBB-BBBB-BBBB-BBBB-BBBB-BBBB", 2)};
    testing::TempDir dir;
    auto connection = open_database((dir.path() / "vault.db").string());
    ASSERT_TRUE(connection);
    SharedVault state{Vault(std::move(*connection))};
    ASSERT_TRUE(store_recovery_entries(*state.lock(), records));

    std::optional<CommandResult<commands::RecoveredVault>> meanwhile;
    int unlocks = 0;
    const commands::RecoveredUnlock opens = [&](SharedVault& shared, const std::string&) {
        ++unlocks;
        if (!meanwhile) meanwhile = commands::recovery_unlock(code, shared, run_on_calling_thread, opens);
        return std::expected<std::optional<std::string>, std::string>(std::nullopt);
    };
    auto answer = commands::recovery_unlock(code, state, run_on_calling_thread, opens);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer->master_password, kMaster);
    ASSERT_TRUE(meanwhile);
    EXPECT_EQ(*meanwhile, std::unexpected(std::string(kRecoveryCodeSpent))) << "a right code is never called wrong";
    EXPECT_EQ(unlocks, 1) << "the second use never reached the unlock";
    EXPECT_EQ(load_recovery_entries(*state.lock()), std::vector<RecoveryEntry>{records[1]});
}

}  // namespace
}  // namespace tolvarium
