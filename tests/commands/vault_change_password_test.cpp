#include "commands/vault_change_password.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "cloud/recovery/account_recovery_codes.hpp"
#include "cloud/sync/pass_exclusion.hpp"
#include "command_test_support.hpp"
#include "commands/vault_commands.hpp"
#include "helpers/vault_inspection.hpp"
#include "vault/field_cipher.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/key_chain.hpp"
#include "vault/key_check.hpp"
#include "vault/vault_statements.hpp"
#include "vault/wall_clock.hpp"

namespace tolvarium {
namespace {

using ChangeAnswer = CommandResult<std::optional<std::string>>;


using testing::entry_input;
using testing::TelemetryRecorder;

// Records the calls of a master-password change in order and answers as told.
class CloudDouble : public PasswordChangeCloud {
public:
    std::vector<std::string> calls;
    std::vector<std::expected<std::string, std::string>> tokens = {"token-1", "token-2"};
    CloudResult<void> update_result;
    CloudResult<void> clear_result;
    std::function<void(SharedVault&)> during_with_session;
    std::function<void()> during_swap;

    std::expected<std::string, std::string> with_session(SharedVault& state) override {
        if (during_with_session) during_with_session(state);
        const auto answer = tokens.at(std::min<std::size_t>(with_session_calls++, tokens.size() - 1));
        calls.push_back("with_session -> " + (answer ? *answer : "error " + answer.error()));
        return answer;
    }
    CloudResult<AccountKeyEpoch> read_key_epoch(const std::string&, const std::string&) override { return account_key; }
    CloudResult<KeyEpochSwap> swap_key_epoch(const std::string& token, const AccountKeyEpoch& expected,
                                             const std::string& key_check, const std::string& sealed) override {
        calls.push_back("swap_key_epoch " + token + " from " + std::to_string(expected.epoch));
        if (during_swap) during_swap();
        if (!publish_result) return std::unexpected(publish_result.error());
        if (expected.epoch != account_key.epoch || expected.key_check != account_key.key_check) {
            return KeyEpochSwap{false, account_key};
        }
        account_key = AccountKeyEpoch{account_key.epoch + 1, key_check};
        published_check = key_check;
        sealed_previous = sealed;
        return KeyEpochSwap{true, account_key};
    }
    CloudResult<std::string> backend_address(const std::string&) override { return address; }
    CloudResult<void> update_account_password(const std::string& token, const std::string& email,
                                              const std::string& new_password) override {
        calls.push_back("update_account_password " + token + " " + email + " " + new_password);
        return update_result;
    }
    CloudResult<void> clear_remote_recovery_codes(const std::string& token, const std::string& user_id) override {
        calls.push_back("clear_remote_recovery_codes " + token + " " + user_id);
        return clear_result;
    }
    void do_sync(SharedVault& state, const std::string& token, const std::string& user_id) override {
        // The sync pass takes the lock itself: the change must not hold it here.
        const bool free = VaultInspection::lock_is_free(state);
        calls.push_back(std::string("do_sync ") + token + " " + user_id + (free ? "" : " (lock held!)"));
        ++passes_run;
        const SyncState outcome = pass_outcomes.empty() ? SyncState::Ok : pass_outcomes.front();
        if (!pass_outcomes.empty()) pass_outcomes.erase(pass_outcomes.begin());
        state.lock()->set_sync_status(SyncStatus{outcome, std::nullopt,
                                                 outcome == SyncState::Ok ? std::nullopt
                                                                          : std::optional<std::string>("Sin conexión: x")});
    }

    std::vector<SyncState> pass_outcomes;  // of the passes in order; Ok once they run out
    std::atomic<int> passes_run{0};
    CloudResult<void> publish_result;
    std::string published_check;
    std::string sealed_previous;
    AccountKeyEpoch account_key{1, key_check_value(testing::old_master_key())};
    CloudResult<std::string> address = std::string("ana@example.com");

private:
    std::size_t with_session_calls = 0;
};

const CloudSession kSession{"token-0", "refresh", "user-1", "ana@example.com", testing::kKnownSalt};

class ChangePasswordTest : public testing::SharedVaultTest {
protected:
    ChangePasswordTest() { testing::write_key_check(vault, testing::kKnownSalt, testing::old_master_key()); }

    void with_recovery_codes() { ASSERT_TRUE(vault.set_setting("recovery_codes_json", "[{\"code\":\"x\"}]")); }

    // Every non-empty encrypted text of the file: the eight columns of every entry, every history
    // password and the verifier.
    std::vector<std::string> encrypted_texts() {
        std::vector<std::string> out;
        const auto secrets = statements::select_entry_secrets(vault.connection()).value();
        for (const auto& s : secrets) {
            for (const auto* field : {&s.title, &s.username, &s.password_enc, &s.url, &s.notes, &s.custom_fields,
                                      &s.tags, &s.totp_secret}) {
                if (!field->empty()) out.push_back(*field);
            }
        }
        const auto history = statements::select_history_passwords(vault.connection()).value();
        for (const auto& h : history) out.push_back(h.password_enc);
        out.push_back(vault.get_setting("verifier").value_or(""));
        return out;
    }
    std::size_t readable_under(const SecretKey& key) {
        std::size_t n = 0;
        for (const auto& text : encrypted_texts()) n += decrypt_field(text, key).has_value();
        return n;
    }
    bool everything_reads_under(const SecretKey& key) { return readable_under(key) == encrypted_texts().size(); }
    bool nothing_reads_under(const SecretKey& key) { return readable_under(key) == 0; }

    void add_entries(int count) {
        vault.install_key(testing::old_master_key());
        for (int i = 0; i < count; ++i) {
            auto e = entry_input("Entrada " + std::to_string(i), "user" + std::to_string(i), "pw-" + std::to_string(i),
                                 "https://site" + std::to_string(i) + ".example", "nota " + std::to_string(i), "General");
            if (i % 3 == 0) e.totp_secret = "JBSWY3DPEHPK3PXP";
            if (i % 4 == 0) e.tags = "a, b";
            if (i % 5 == 0) e.custom_fields = R"([{"key":"k","value":"v"}])";
            ASSERT_TRUE(vault.add_entry(e));
        }
        // Earlier passwords for every tenth entry, two each.
        const auto entries = vault.list_active_entries().value();
        for (const auto& e : entries) {
            if (e.id % 10 != 0) continue;
            for (const char* pw : {"second", "third"}) {
                auto update = entry_input(e.title, e.username, pw, e.url, e.notes, e.category);
                ASSERT_TRUE(vault.update_entry(e.id, update));
            }
        }
        vault.clear_key();
    }

    CloudDouble cloud;
    TelemetryRecorder telemetry{*state};
};

TEST_F(ChangePasswordTest, LocalChangeReencryptsAFullVaultAndDropsTheRecoveryCodes) {
    add_entries(300);
    const auto old_salt = vault.get_setting("salt");
    with_recovery_codes();
    vault.install_key(testing::old_master_key());
    const auto before = testing::plain_entries(vault);
    vault.clear_key();  // the right old password changes a locked vault too

    EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud),
              ChangeAnswer());

    ASSERT_FALSE(vault.is_locked());
    const SecretKey new_key = *vault.require_key();
    EXPECT_NE(vault.get_setting("salt"), old_salt);
    EXPECT_TRUE(everything_reads_under(new_key));
    EXPECT_TRUE(nothing_reads_under(testing::old_master_key()));
    EXPECT_GE(statements::select_history_passwords(vault.connection()).value().size(), 60u);
    EXPECT_EQ(testing::plain_entries(vault), before);
    EXPECT_EQ(vault.get_setting("recovery_codes_json"), std::nullopt);
    EXPECT_TRUE(cloud.calls.empty());
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(ChangePasswordTest, WrongOldPasswordChangesNothingInEitherMode) {
    add_entries(3);
    with_recovery_codes();
    const auto verifier = vault.get_setting("verifier");
    EXPECT_EQ(commands::vault_change_password("not it", testing::kNewMaster, *state, cloud),
              std::unexpected(std::string("Contraseña maestra incorrecta")));

    vault.set_session(kSession);
    EXPECT_EQ(commands::vault_change_password("not it", testing::kNewMaster, *state, cloud),
              std::unexpected(std::string("Contraseña maestra incorrecta")));

    EXPECT_EQ(vault.get_setting("verifier"), verifier);
    EXPECT_TRUE(everything_reads_under(testing::old_master_key()));
    EXPECT_TRUE(vault.get_setting("recovery_codes_json").has_value());
    EXPECT_EQ(cloud.calls, std::vector<std::string>{"with_session -> token-1"});
    EXPECT_TRUE(telemetry.events().empty());
}

// With an account the old password is also checked before the pass that precedes the change;
// that check is counted once, like the change's, and a wrong password fetches nothing.
TEST_F(ChangePasswordTest, TheAccountChangeCountsEachWrongOldPasswordOnceAndSyncsNothing) {
    vault.set_session(kSession);
    for (std::uint32_t n = 1; n <= 2; ++n) {
        EXPECT_EQ(commands::vault_change_password("not it", testing::kNewMaster, *state, cloud),
                  std::unexpected(std::string("Contraseña maestra incorrecta")));
        EXPECT_EQ(vault.failed_attempts(), n);
    }
    EXPECT_TRUE(std::ranges::none_of(cloud.calls, [](const std::string& call) { return call.starts_with("do_sync"); }));
    EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud),
              ChangeAnswer());
    EXPECT_EQ(vault.failed_attempts(), 2u) << "a right old password takes back both of its checks";
    EXPECT_EQ(vault.locked_until(), std::nullopt);
}

// Guesses sent together pass the first check of the block together; one that finds the vault
// blocked by the others by the time its password is checked must learn nothing, not even
// through whether a pass ran.
TEST_F(ChangePasswordTest, AnAccountChangeThatFindsTheVaultBlockedMeanwhileChecksNothing) {
    vault.set_session(kSession);
    cloud.during_with_session = [](SharedVault& shared) {
        shared.lock()->set_backoff(3, tolvarium::system_wall_time() + std::chrono::seconds(5));
    };
    auto refused = commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Demasiados intentos fallidos. Espera ")) << refused.error();
    EXPECT_TRUE(std::ranges::none_of(cloud.calls, [](const std::string& call) { return call.starts_with("do_sync"); }));
    EXPECT_TRUE(everything_reads_under(testing::old_master_key()));
}

// The change checks the old password, so it falls under the unlock back-off like an unlock.
TEST_F(ChangePasswordTest, OldPasswordIsCheckedUnderTheUnlockBackOff) {
    const auto verifier = vault.get_setting("verifier");
    // Three wrong old passwords: the third blocks unlocking for 5 s, as three wrong unlocks would.
    for (std::uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(commands::vault_change_password("not it", testing::kNewMaster, *state, cloud),
                  std::unexpected(std::string("Contraseña maestra incorrecta")));
        EXPECT_EQ(vault.failed_attempts(), n);
    }
    ASSERT_TRUE(vault.locked_until().has_value());

    // While blocked even the right old password is refused, in either mode, before any step.
    for (bool cloud_mode : {false, true}) {
        if (cloud_mode) vault.set_session(kSession);
        auto refused = commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("Demasiados intentos fallidos. Espera ")) << refused.error();
        EXPECT_EQ(vault.failed_attempts(), 3u) << "a refused attempt is not counted";
    }
    EXPECT_TRUE(cloud.calls.empty());
    EXPECT_EQ(vault.get_setting("verifier"), verifier);

    // Once the block is over, the right old password changes it; only an unlock lowers the count.
    vault.clear_session();
    vault.set_backoff(3, std::nullopt);
    EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud),
              ChangeAnswer());
    EXPECT_EQ(vault.failed_attempts(), 3u);
    EXPECT_EQ(vault.locked_until(), std::nullopt);
}

TEST_F(ChangePasswordTest, CloudChangeUpdatesTheAccountThenClearsCodesSyncsAndReports) {
    struct Case {
        const char* name;
        std::vector<std::expected<std::string, std::string>> tokens;
        CloudResult<void> clear_result;
        std::vector<std::string> calls;
        // The success answer's notice: none when the account's codes were retired.
        std::optional<std::string> notice;
    };
    constexpr const char* kOwed =
        "La contraseña maestra se cambió, pero los códigos de recuperación anteriores no se pudieron anular en la "
        "cuenta; se volverá a intentar en la próxima sincronización. ";
    const Case cases[] = {
        {"the account's codes retired",
         {"token-1", "token-2"},
         {},
         {"with_session -> token-1", "do_sync token-1 user-1",
          "swap_key_epoch token-1 from 1", "update_account_password token-1 ana@example.com new master",
          "with_session -> token-2", "clear_remote_recovery_codes token-2 user-1", "do_sync token-1 user-1"},
         std::nullopt},
        {"clearing the backend copy fails",
         {"token-1", "token-2"},
         std::unexpected(CloudError::network("timeout")),
         {"with_session -> token-1", "do_sync token-1 user-1",
          "swap_key_epoch token-1 from 1", "update_account_password token-1 ana@example.com new master",
          "with_session -> token-2", "clear_remote_recovery_codes token-2 user-1", "do_sync token-1 user-1"},
         std::string(kOwed) + "Sin conexión: timeout"},
        {"no fresh token for the backend copy",
         {"token-1", std::unexpected(std::string("Sin conexión. Comprueba tu internet e inténtalo de nuevo."))},
         {},
         {"with_session -> token-1", "do_sync token-1 user-1",
          "swap_key_epoch token-1 from 1", "update_account_password token-1 ana@example.com new master",
          "with_session -> error Sin conexión. Comprueba tu internet e inténtalo de nuevo.", "do_sync token-1 user-1"},
         std::string(kOwed) + "Sin conexión. Comprueba tu internet e inténtalo de nuevo."},
    };
    for (const auto& c : cases) {
        testing::write_key_check(vault, testing::kKnownSalt, testing::old_master_key());
        vault.set_session(kSession);
        vault.clear_key();
        with_recovery_codes();
        telemetry.clear();
        CloudDouble double_for_case;
        double_for_case.tokens = c.tokens;
        double_for_case.clear_result = c.clear_result;

        (void)vault.delete_setting(kRecoveryRetirementOwedSetting);
        EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, double_for_case),
                  ChangeAnswer(c.notice))
            << c.name;
        EXPECT_EQ(vault.get_setting(kRecoveryRetirementOwedSetting).has_value(), c.notice.has_value())
            << c.name << ": an unretired account's codes are owed a retirement, for the next pass";
        EXPECT_EQ(double_for_case.calls, c.calls) << c.name;
        ASSERT_FALSE(vault.is_locked());
        EXPECT_EQ(*vault.require_key(), testing::new_master_key()) << c.name;
        EXPECT_EQ(vault.get_setting("salt"), testing::kKnownSalt);
        EXPECT_EQ(vault.session(), kSession);
        EXPECT_EQ(vault.get_setting("recovery_codes_json"), std::nullopt) << c.name;
        EXPECT_EQ(telemetry.summary(), std::vector<std::string>{R"(feature_used {"name":"master_password_changed"})"})
            << c.name;
    }
}

TEST_F(ChangePasswordTest, RefusedAccountUpdateLeavesTheVaultReencryptedAndTheCodesKept) {
    add_entries(4);
    vault.set_session(kSession);
    with_recovery_codes();
    cloud.update_result = std::unexpected(CloudError::message("La contraseña es demasiado débil"));

    EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud),
              std::unexpected(std::string(
                  "Vault re-cifrado, pero error al actualizar contraseña en Supabase: La contraseña es demasiado débil")));
    EXPECT_EQ(*vault.require_key(), testing::new_master_key());
    EXPECT_TRUE(everything_reads_under(testing::new_master_key()));
    EXPECT_TRUE(vault.get_setting("recovery_codes_json").has_value());
    EXPECT_EQ(cloud.calls, (std::vector<std::string>{"with_session -> token-1", "do_sync token-1 user-1",
                                                     "swap_key_epoch token-1 from 1",
                                                     "update_account_password token-1 ana@example.com new master"}));
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(ChangePasswordTest, SessionProblemsBeforeTheChangeChangeNothing) {
    with_recovery_codes();
    const auto verifier = vault.get_setting("verifier");

    vault.set_session(kSession);
    cloud.tokens = {std::unexpected(std::string("Tu sesión cloud ha caducado. Inicia sesión de nuevo."))};
    EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud),
              std::unexpected(std::string("Tu sesión cloud ha caducado. Inicia sesión de nuevo.")));

    // Signed out (here: locked) between the mode check and the copy from the session.
    CloudDouble dropping;
    dropping.during_with_session = [](SharedVault& s) { commands::vault_lock(s); };
    EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, dropping),
              std::unexpected(std::string("No hay sesión cloud activa")));

    EXPECT_EQ(vault.get_setting("verifier"), verifier);
    EXPECT_TRUE(vault.get_setting("recovery_codes_json").has_value());
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(ChangePasswordTest, AccountVaultWithoutItsSessionTakesTheLocalStepsAndRefusesTheAccountPassword) {
    // Signed in once: the verifier matches the account's key, while `salt` is a placeholder.
    ASSERT_TRUE(vault.set_setting("salt", "AAAAAAAAAAAAAAAAAAAAAA=="));
    EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud),
              std::unexpected(std::string("Contraseña maestra incorrecta")));
    EXPECT_TRUE(cloud.calls.empty());
}

TEST_F(ChangePasswordTest, AnAccountChangeWhosePassCouldNotPullChangesNothing) {
    add_entries(3);
    vault.set_session(kSession);
    cloud.pass_outcomes = {SyncState::Error};

    EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud),
              std::unexpected(std::string(
                  "No se pudo sincronizar antes del cambio: Sin conexión: x. La contraseña maestra no ha cambiado.")));
    EXPECT_TRUE(everything_reads_under(testing::old_master_key()));
    EXPECT_EQ(read_key_change_stage(vault.connection()), KeyChangeStage::None);
    EXPECT_EQ(cloud.calls, (std::vector<std::string>{"with_session -> token-1", "do_sync token-1 user-1"}));
}

// The journal written with the re-encryption moves on only once the account followed: the key
// check value of the new key first, then the password.
TEST_F(ChangePasswordTest, TheJournalKeepsTheAccountsHalfUntilBothOfItsStepsWent) {
    struct Case {
        const char* name;
        CloudResult<void> publish;
        CloudResult<void> update;
        KeyChangeStage stage;
        std::size_t account_calls;  // swap_key_epoch, update_account_password
        bool reencrypted;
    };
    const Case cases[] = {
        {"key check value refused", std::unexpected(CloudError::network("timeout")), {}, KeyChangeStage::None, 1, false},
        {"password refused", {}, std::unexpected(CloudError::message("débil")), KeyChangeStage::AccountPending, 2, true},
        {"both went", {}, {}, KeyChangeStage::UploadPending, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::write_key_check(vault, testing::kKnownSalt, testing::old_master_key());
        ASSERT_TRUE(write_key_change_stage(vault.connection(), KeyChangeStage::None));
        vault.set_session(kSession);
        CloudDouble double_for_case;
        double_for_case.publish_result = c.publish;
        double_for_case.update_result = c.update;

        const auto answer =
            commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, double_for_case);
        EXPECT_EQ(answer.has_value(), c.stage == KeyChangeStage::UploadPending);
        EXPECT_EQ(read_key_change_stage(vault.connection()), c.stage);
        if (c.reencrypted) EXPECT_EQ(double_for_case.published_check, key_check_value(testing::new_master_key()));
        EXPECT_EQ(std::ranges::count_if(double_for_case.calls,
                                        [](const std::string& call) {
                                            return call.starts_with("swap_key_epoch") ||
                                                   call.starts_with("update_account_password");
                                        }),
                  static_cast<long>(c.account_calls));
        EXPECT_TRUE(everything_reads_under(c.reencrypted ? testing::new_master_key() : testing::old_master_key()));
    }
}

// The account's key moves by compare-and-swap before anything else: a change that finds the account
// already at another key, or loses the swap to one, answers so and changes nothing at all; the
// winner leaves the old key sealed under the new one.
TEST_F(ChangePasswordTest, AChangeThatLosesTheAccountsKeyToAnotherDeviceChangesNothing) {
    struct Case {
        const char* name;
        AccountKeyEpoch account;          // before the change
        std::optional<AccountKeyEpoch> moved_meanwhile;  // by another device between read and swap
        bool wins;
    };
    const std::string old_check = key_check_value(testing::old_master_key());
    const Case cases[] = {
        {"another device changed it already", {4, "another device's key"}, std::nullopt, false},
        {"another device swaps first", {3, old_check}, AccountKeyEpoch{4, "another device's key"}, false},
        // Last: it leaves the file under the new key.
        {"the account is at this device's key", {3, old_check}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c == cases) add_entries(2);
        vault.set_session(kSession);
        with_recovery_codes();
        CloudDouble racing;
        racing.account_key = c.account;
        if (c.moved_meanwhile) {
            racing.pass_outcomes = {SyncState::Ok};
            racing.during_swap = [&racing, moved = *c.moved_meanwhile] { racing.account_key = moved; };
        }

        const auto answer =
            commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, racing);
        if (c.wins) {
            EXPECT_EQ(answer, ChangeAnswer());
            EXPECT_EQ(racing.account_key.epoch, 4);
            EXPECT_EQ(open_previous_key(racing.sealed_previous, testing::new_master_key()), testing::old_master_key());
            EXPECT_TRUE(everything_reads_under(testing::new_master_key()));
            continue;
        }
        EXPECT_EQ(answer, std::unexpected(std::string(kKeyJustChangedElsewhere)));
        EXPECT_TRUE(everything_reads_under(testing::old_master_key()));
        EXPECT_TRUE(vault.is_locked() || *vault.require_key() == testing::old_master_key());
        EXPECT_EQ(read_key_change_stage(vault.connection()), KeyChangeStage::None);
        EXPECT_TRUE(vault.get_setting("recovery_codes_json").has_value());
        EXPECT_TRUE(std::ranges::none_of(racing.calls, [](const std::string& call) {
            return call.starts_with("update_account_password") || call.starts_with("clear_remote");
        }));
        EXPECT_TRUE(telemetry.events().empty());
    }
}

TEST_F(ChangePasswordTest, AnAccountChangeWaitsForARunningPassBeforeItReencrypts) {
    add_entries(2);
    vault.set_session(kSession);
    const auto old_verifier = state->lock()->get_setting("verifier");

    std::unique_lock running_pass(pass_exclusion_of(*state).one_at_a_time);
    std::thread changing([&] {
        EXPECT_EQ(commands::vault_change_password(testing::kOldMaster, testing::kNewMaster, *state, cloud),
                  ChangeAnswer());
    });
    while (cloud.passes_run.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(state->lock()->get_setting("verifier"), old_verifier) << "re-encrypted while a pass ran";
    running_pass.unlock();
    changing.join();
    EXPECT_TRUE(everything_reads_under(testing::new_master_key()));
}

}  // namespace
}  // namespace tolvarium
