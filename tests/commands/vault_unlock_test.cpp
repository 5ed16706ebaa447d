#include "commands/vault_unlock.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <thread>

#include "command_test_support.hpp"
#include "commands/vault_commands.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono;
using testing::count_log_events;
using testing::TelemetryRecorder;

const WallTime kStart = WallTime(sys_days(2026y / 3 / 14) + hours(8));

// A clock the test moves by hand.
struct ManualClock {
    std::shared_ptr<WallTime> now = std::make_shared<WallTime>(kStart);
    WallClock clock() const {
        return [now = now] { return *now; };
    }
    void advance(milliseconds d) { *now += d; }
};

class VaultUnlockTest : public testing::SharedVaultTest {
protected:
    // A local vault whose right password is "right": the test derivation stands in for the
    // 600000 rounds, giving the right key only for the right password.
    VaultUnlockTest() { testing::write_key_check(vault, testing::kKnownSalt, right_key); }

    UnlockServices fast_services() {
        UnlockServices services;
        services.clock = clock.clock();
        services.derive = [this](std::string_view password, std::string_view) -> std::expected<SecretKey, std::string> {
            return password == "right" ? right_key : testing::test_key(99);
        };
        return services;
    }

    SecretKey right_key = testing::test_key(21);
    ManualClock clock;
    TelemetryRecorder telemetry{*state};
};

TEST_F(VaultUnlockTest, RightMasterPasswordUnlocksAndEncryptsFieldsLeftInClear) {
    // The real derivation, once: the known salt and "old master" make the known key.
    testing::write_key_check(vault, testing::kKnownSalt, testing::old_master_key());
    vault.set_backoff(4, kStart - seconds(1));
    EntryColumns plain;
    plain.title = "stored in clear";
    plain.category = "General";
    plain.entry_type = "password";
    plain.custom_fields = "[]";
    auto id = statements::insert_entry(vault.connection(), plain);
    ASSERT_TRUE(id);

    UnlockServices services;
    services.clock = clock.clock();
    EXPECT_EQ(commands::vault_unlock(testing::kOldMaster, *state, services), true);

    ASSERT_FALSE(vault.is_locked());
    EXPECT_EQ(*vault.require_key(), testing::old_master_key());
    EXPECT_EQ(vault.failed_attempts(), 0u);
    EXPECT_EQ(vault.locked_until(), std::nullopt);
    EXPECT_EQ(count_log_events(vault, "unlock_ok"), 1u);
    EXPECT_EQ(telemetry.summary(), std::vector<std::string>{"vault_unlock {}"});
    auto stored = statements::select_entry_secrets(vault.connection());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ(decrypt_field((*stored)[0].title, testing::old_master_key()), "stored in clear");
}

TEST_F(VaultUnlockTest, WrongPasswordsCountBlockAndLeaveTheHeldKey) {
    vault.install_key(testing::test_key(5));
    const auto services = fast_services();
    EXPECT_EQ(commands::vault_unlock("wrong", *state, services), false);
    EXPECT_EQ(commands::vault_unlock("wrong", *state, services), false);
    EXPECT_EQ(vault.locked_until(), std::nullopt);
    EXPECT_EQ(commands::vault_unlock("wrong", *state, services), false);
    EXPECT_EQ(vault.locked_until(), kStart + seconds(5));

    clock.advance(milliseconds(2500));
    const auto blocked = commands::vault_unlock("right", *state, services);
    EXPECT_EQ(blocked, std::unexpected(std::string("Demasiados intentos fallidos. Espera 2s antes de intentarlo de nuevo.")));

    EXPECT_EQ(vault.failed_attempts(), 3u);
    EXPECT_EQ(count_log_events(vault, "unlock_fail"), 3u);
    ASSERT_FALSE(vault.is_locked());
    EXPECT_EQ(*vault.require_key(), testing::test_key(5));
    EXPECT_TRUE(telemetry.events().empty());

    // Once the block ran out the right password unlocks and the next failure is number 1 again.
    clock.advance(milliseconds(2500));
    EXPECT_EQ(commands::vault_unlock("right", *state, services), true);
    EXPECT_EQ(*vault.require_key(), right_key);
    EXPECT_EQ(commands::vault_unlock("wrong", *state, services), false);
    EXPECT_EQ(vault.failed_attempts(), 1u);
    EXPECT_EQ(vault.locked_until(), std::nullopt);
}

TEST_F(VaultUnlockTest, ParallelWrongAttemptsAreEachCountedAndCannotOutrunTheBlock) {
    // Every admitted attempt waits inside the derivation until three are there, so the attempts
    // overlap for sure; without counting at admission all eight would get through.
    std::mutex mutex;
    std::condition_variable cv;
    int deriving = 0;
    auto services = fast_services();
    services.run_blocking = [&](const std::function<void()>& work) -> std::expected<void, std::string> {
        std::unique_lock lock(mutex);
        ++deriving;
        cv.notify_all();
        cv.wait_for(lock, seconds(30), [&] { return deriving >= 3; });
        lock.unlock();
        work();
        return {};
    };

    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<CommandResult<bool>> answers(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[i] = commands::vault_unlock("wrong", *state, services);
        });
    }
    for (auto& t : threads) t.join();

    int wrong = 0;
    int refused = 0;
    for (const auto& answer : answers) {
        if (answer == false) ++wrong;
        if (!answer && answer.error().starts_with("Demasiados intentos fallidos. Espera ")) ++refused;
    }
    EXPECT_EQ(wrong, 3);
    EXPECT_EQ(refused, 5);
    EXPECT_EQ(deriving, 3);
    EXPECT_EQ(vault.failed_attempts(), 3u);
    EXPECT_EQ(count_log_events(vault, "unlock_fail"), 3u);
    EXPECT_EQ(vault.locked_until(), kStart + seconds(5));
}

TEST_F(VaultUnlockTest, MissingSaltAnswersFalseAndCountsNothing) {
    ASSERT_TRUE(vault.delete_setting("salt"));
    EXPECT_EQ(commands::vault_unlock("right", *state, fast_services()), false);
    EXPECT_EQ(vault.failed_attempts(), 0u);
    EXPECT_EQ(count_log_events(vault, "unlock_fail"), 0u);
    EXPECT_TRUE(vault.is_locked());
}

TEST_F(VaultUnlockTest, SaltThatIsNotBase64IsReportedAndNotCounted) {
    for (const char* salt : {"AQIDBAUGBwgJCgsMDQ4PEA", "AQIDBAUGBwgJCgsMDQ4P#A==", "a b="}) {
        ASSERT_TRUE(vault.set_setting("salt", salt));
        const auto answer = commands::vault_unlock("right", *state, fast_services());
        ASSERT_FALSE(answer) << salt;
        EXPECT_TRUE(answer.error().starts_with("Error decodificando salt: ")) << answer.error();
        EXPECT_GT(answer.error().size(), std::string("Error decodificando salt: ").size());
    }
    EXPECT_EQ(vault.failed_attempts(), 0u);
    EXPECT_EQ(count_log_events(vault, "unlock_fail"), 0u);
}

TEST_F(VaultUnlockTest, VaultWithoutVerifierRefusesEveryPasswordAndCountsIt) {
    ASSERT_TRUE(vault.delete_setting("verifier"));
    EXPECT_EQ(commands::vault_unlock("right", *state, fast_services()), false);
    ASSERT_TRUE(vault.set_setting("verifier", ""));
    EXPECT_EQ(commands::vault_unlock("right", *state, fast_services()), false);
    EXPECT_EQ(vault.failed_attempts(), 2u);
    EXPECT_TRUE(vault.is_locked());
}

TEST_F(VaultUnlockTest, DerivationThatCannotRunIsReportedAndNotCounted) {
    vault.set_backoff(2, vault.locked_until());
    auto services = fast_services();
    services.run_blocking = [](const std::function<void()>&) -> std::expected<void, std::string> {
        return std::unexpected(std::string("task cancelled"));
    };
    EXPECT_EQ(commands::vault_unlock("right", *state, services), std::unexpected(std::string("task cancelled")));
    EXPECT_EQ(vault.failed_attempts(), 2u);
    EXPECT_EQ(vault.locked_until(), std::nullopt);
    EXPECT_EQ(count_log_events(vault, "unlock_fail"), 0u);
}

// The lock is not held while deriving, so a lock can arrive then; once it answered it stays a
// lock, and the unlock that started before it installs nothing.
TEST_F(VaultUnlockTest, LockArrivingDuringTheDerivationIsNotHeldUpAndStaysALock) {
    vault.install_key(testing::test_key(3));
    auto services = fast_services();
    services.run_blocking = [&](const std::function<void()>& work) -> std::expected<void, std::string> {
        commands::vault_lock(*state);  // would wait forever if the lock were held here
        work();
        return {};
    };
    EXPECT_EQ(commands::vault_unlock("right", *state, services), false);
    EXPECT_TRUE(vault.is_locked());
    EXPECT_EQ(vault.failed_attempts(), 0u);
}

}  // namespace
}  // namespace tolvarium
