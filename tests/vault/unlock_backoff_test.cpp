/*
 * Checks how failed unlock attempts turn into waiting time. An attempt is counted as a failure on
 * admission, before its password is known to be wrong, and is then settled as wrong, settled as a
 * success or withdrawn. The count and the deadline live in the vault, so each of these calls sees
 * what the earlier ones left there. The tests pass the time in as an argument, which lets them
 * land exactly on a deadline without sleeping.
 */
#include "vault/unlock_backoff.hpp"

#include <gtest/gtest.h>

#include "helpers/vault_fixture.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono;
using testing::VaultTest;

const WallTime kStart = WallTime(sys_days(2026y / 3 / 14) + hours(8));

// The block grows in steps: none up to 2 failures, 5 s from 3, 30 s from 5 and 300 s from 10. The
// largest count must still get the longest block.
TEST(BackoffSchedule, BlockByFailureCount) {
    const std::pair<std::uint32_t, std::optional<seconds>> schedule[] = {
        {0, std::nullopt}, {1, std::nullopt}, {2, std::nullopt}, {3, seconds(5)},    {4, seconds(5)},
        {5, seconds(30)},  {6, seconds(30)},  {9, seconds(30)},  {10, seconds(300)}, {11, seconds(300)},
        {UINT32_MAX, seconds(300)},
    };
    for (const auto& [failures, block] : schedule) EXPECT_EQ(backoff_block_for(failures), block) << failures;
}

using BackoffTest = VaultTest;

TEST_F(BackoffTest, EachWrongAttemptCountsAndBlocksFromItsOwnMoment) {
    // Attempts 1 to 11, each made just as the previous block ran out.
    const std::optional<seconds> expected_block[] = {std::nullopt, std::nullopt, seconds(5),   seconds(5),
                                                     seconds(30),  seconds(30),  seconds(30),  seconds(30),
                                                     seconds(30),  seconds(300), seconds(300)};
    WallTime now = kStart;
    for (std::uint32_t n = 1; n <= 11; ++n) {
        // From the fourth attempt on, now equals the previous deadline exactly, so this also
        // proves that a block excludes its last instant.
        ASSERT_TRUE(admit_unlock_attempt(vault, now)) << "attempt " << n;
        settle_wrong_password(vault, now);
        EXPECT_EQ(vault.failed_attempts(), n);
        const auto block = expected_block[n - 1];
        if (!block) {
            EXPECT_EQ(vault.locked_until(), std::nullopt) << "attempt " << n;
            now += seconds(1);
            continue;
        }
        EXPECT_EQ(vault.locked_until(), now + *block) << "attempt " << n;
        now += *block;
    }
}

TEST_F(BackoffTest, BlockedAttemptIsRefusedWithSecondsLeftRoundedDownAndNotCounted) {
    vault.set_backoff(3, kStart + seconds(5));
    // With 2500 ms gone, 2500 ms remain and "2" is shown; with 1 ms left the text says "0", yet
    // the attempt is still refused.
    const std::pair<milliseconds, const char*> waits[] = {
        {milliseconds(0), "5"}, {milliseconds(100), "4"}, {milliseconds(2500), "2"}, {milliseconds(4999), "0"}};
    for (const auto& [elapsed, shown] : waits) {
        const auto refused = admit_unlock_attempt(vault, kStart + elapsed);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), std::string("Demasiados intentos fallidos. Espera ") + shown +
                                       "s antes de intentarlo de nuevo.");
    }
    // Refusals change neither value, so retrying during a block does not lengthen it.
    EXPECT_EQ(vault.failed_attempts(), 3u);
    EXPECT_EQ(vault.locked_until(), kStart + seconds(5));

    // At the deadline the block is over; the stale deadline stays until replaced.
    EXPECT_EQ(backoff_refusal(vault, kStart + seconds(5)), std::nullopt);
    EXPECT_TRUE(admit_unlock_attempt(vault, kStart + seconds(5)));
    // Admission alone moved the count from 3 to 4; nothing has been settled yet.
    EXPECT_EQ(vault.failed_attempts(), 4u);
}

TEST_F(BackoffTest, SuccessClearsCountAndBlock) {
    vault.set_backoff(12, kStart - seconds(1));
    ASSERT_TRUE(admit_unlock_attempt(vault, kStart));
    settle_unlock_success(vault);
    EXPECT_EQ(vault.failed_attempts(), 0u);
    EXPECT_EQ(vault.locked_until(), std::nullopt);

    // The next wrong password is failure number 1 again.
    ASSERT_TRUE(admit_unlock_attempt(vault, kStart));
    settle_wrong_password(vault, kStart);
    EXPECT_EQ(vault.failed_attempts(), 1u);
    EXPECT_EQ(vault.locked_until(), std::nullopt);
}

// The two admissions bring the count to 2, the success clears it to 0, and the late wrong result
// must put its own failure back, giving 1.
TEST_F(BackoffTest, WrongAttemptOverlappingASuccessStillCounts) {
    ASSERT_TRUE(admit_unlock_attempt(vault, kStart));  // wrong, still deriving
    ASSERT_TRUE(admit_unlock_attempt(vault, kStart));  // right
    settle_unlock_success(vault);
    settle_wrong_password(vault, kStart);
    EXPECT_EQ(vault.failed_attempts(), 1u);
}

TEST_F(BackoffTest, WithdrawnAttemptLeavesNoTrace) {
    vault.set_backoff(2, vault.locked_until());
    const auto attempt = admit_unlock_attempt(vault, kStart);
    ASSERT_TRUE(attempt);
    // Admission made this failure number 3, which already carries the 5 s block; withdrawing must
    // undo both the count and the deadline.
    EXPECT_EQ(vault.locked_until(), kStart + seconds(5));
    withdraw_unlock_attempt(vault, *attempt);
    EXPECT_EQ(vault.failed_attempts(), 2u);
    EXPECT_EQ(vault.locked_until(), std::nullopt);
}

}  // namespace
}  // namespace tolvarium
