#include "commands/vault_commands.hpp"

#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono;
using testing::TelemetryRecorder;

class VaultCommandsTest : public testing::SharedVaultTest {
protected:
    TelemetryRecorder telemetry{*state};
};

TEST_F(VaultCommandsTest, LockWipesKeyAndSessionAndKeepsTheRest) {
    vault.install_key(testing::test_key());
    vault.set_session(CloudSession{"access", "refresh", "user-1", "a@example.com", "salt"});
    const auto blocked_until = system_clock::now() + seconds(30);
    vault.set_backoff(4, blocked_until);
    ASSERT_TRUE(vault.set_setting("cloud_refresh_token", "refresh"));

    commands::vault_lock(*state);
    EXPECT_TRUE(commands::vault_is_locked(*state));
    EXPECT_TRUE(vault.is_locked());
    EXPECT_EQ(vault.session(), std::nullopt);
    EXPECT_EQ(vault.failed_attempts(), 4u);
    EXPECT_EQ(vault.locked_until(), blocked_until);
    EXPECT_EQ(vault.get_setting("cloud_refresh_token"), "refresh");

    commands::vault_lock(*state);  // locking a locked vault changes nothing
    EXPECT_TRUE(commands::vault_is_locked(*state));
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(VaultCommandsTest, SetupUnlocksANewVaultOnceAndResetEmptiesIt) {
    ASSERT_TRUE(vault.set_setting("salt", "only a salt"));
    EXPECT_EQ(commands::vault_setup("master", *state), CommandResult<void>());
    EXPECT_FALSE(commands::vault_is_locked(*state));
    EXPECT_TRUE(commands::vault_is_initialized(*state));
    EXPECT_NE(vault.get_setting("salt"), "only a salt");
    const auto salt = vault.get_setting("salt");
    ASSERT_TRUE(vault.add_entry(testing::entry_input("x")));

    commands::vault_lock(*state);
    EXPECT_EQ(commands::vault_setup("other", *state), std::unexpected(std::string("El vault ya está inicializado")));
    EXPECT_EQ(vault.get_setting("salt"), salt);
    EXPECT_TRUE(commands::vault_is_locked(*state));

    // Reset needs neither a key nor a password and keeps the access log.
    vault.log_access("unlock_ok", "");
    EXPECT_EQ(commands::vault_reset(*state), CommandResult<void>());
    EXPECT_FALSE(commands::vault_is_initialized(*state));
    EXPECT_TRUE(statements::select_all_entries(vault.connection()).value().empty());
    EXPECT_EQ(testing::count_log_events(vault, "unlock_ok"), 1u);
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(VaultCommandsTest, InitializedNeedsBothSettingsWhateverTheirValues) {
    struct Case {
        std::optional<std::string> salt;
        std::optional<std::string> verifier;
        bool initialized;
    };
    const Case cases[] = {
        {"", "", true}, {"s", "v", true}, {"s", std::nullopt, false}, {std::nullopt, "v", false},
        {std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        for (const auto& [name, value] : {std::pair{"salt", c.salt}, std::pair{"verifier", c.verifier}}) {
            if (value) {
                ASSERT_TRUE(vault.set_setting(name, *value));
            } else {
                ASSERT_TRUE(vault.delete_setting(name));
            }
        }
        EXPECT_EQ(commands::vault_is_initialized(*state), c.initialized)
            << c.salt.value_or("<none>") << " " << c.verifier.value_or("<none>");
    }
}

TEST_F(VaultCommandsTest, AccessLogLimitDefaultsTo200) {
    for (int i = 0; i < 250; ++i) vault.log_access("unlock_fail", std::to_string(i));
    const std::pair<std::optional<std::int64_t>, std::size_t> cases[] = {
        {std::nullopt, 200}, {0, 0}, {3, 3}, {-1, 250}};
    for (const auto& [limit, rows] : cases) {
        const auto log = commands::get_access_log(limit, *state);
        ASSERT_TRUE(log);
        EXPECT_EQ(log->size(), rows) << limit.value_or(-999);
    }
    EXPECT_EQ(commands::get_access_log(1, *state).value().front().detail, "249");

    EXPECT_EQ(commands::clear_access_log(*state), CommandResult<void>());
    EXPECT_TRUE(commands::get_access_log(std::nullopt, *state).value().empty());
}

TEST_F(VaultCommandsTest, SettingsTheFrontEndUsesWorkWhileLocked) {
    for (const char* key : {"auto_lock_minutes", "display_name", "avatar_url", "tutorial_seen", "cloud_email"}) {
        EXPECT_EQ(commands::vault_get_setting(key, *state).value(), std::optional<std::string>()) << key;
        EXPECT_EQ(commands::vault_set_setting(key, "one", *state), CommandResult<void>()) << key;
        EXPECT_EQ(commands::vault_set_setting(key, "two", *state), CommandResult<void>()) << key;
        EXPECT_EQ(commands::vault_get_setting(key, *state).value(), std::optional<std::string>("two")) << key;
    }
    // The account id is read (team ownership), never written from the page.
    ASSERT_TRUE(vault.set_setting("cloud_user_id", "user-1"));
    EXPECT_EQ(commands::vault_get_setting("cloud_user_id", *state).value(), std::optional<std::string>("user-1"));
    EXPECT_TRUE(commands::vault_is_locked(*state));
}

TEST_F(VaultCommandsTest, SecretSettingsCannotBeReadFromThePage) {
    for (const char* key : {"cloud_refresh_token", "extension_token", "recovery_codes_json"}) {
        ASSERT_TRUE(vault.set_setting(key, "secret"));
        EXPECT_EQ(commands::vault_get_setting(key, *state),
                  std::unexpected(std::string("El ajuste ") + key + " es confidencial y no se puede leer"));
    }
}

TEST_F(VaultCommandsTest, IntegritySettingsCannotBeWrittenFromThePage) {
    for (const char* key : {"salt", "verifier", "cloud_enc_salt", "cloud_refresh_token", "cloud_user_id",
                            "extension_token", "recovery_codes_json"}) {
        ASSERT_TRUE(vault.set_setting(key, "kept"));
        EXPECT_EQ(commands::vault_set_setting(key, "planted", *state),
                  std::unexpected(std::string("El ajuste ") + key + " está protegido y no se puede modificar"));
        EXPECT_EQ(vault.get_setting(key), "kept") << key;
    }
}

TEST_F(VaultCommandsTest, DatabaseFailuresAnswerTheBareDatabaseText) {
    vault.log_access("unlock_ok", "");
    ASSERT_TRUE(vault.connection().execute_batch("PRAGMA query_only=ON"));
    const std::string readonly = "attempt to write a readonly database";
    EXPECT_EQ(commands::vault_set_setting("display_name", "x", *state), std::unexpected(readonly));
    EXPECT_EQ(commands::clear_access_log(*state), std::unexpected(readonly));
    EXPECT_EQ(commands::get_access_log(std::nullopt, *state).value().size(), 1u);
}

}  // namespace
}  // namespace tolvarium
