// Sync passes around a change of the vault key, in-process against the stand-ins: a pass that
// waited for its turn while the key changed, and a pass whose key is no longer the account's.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "cloud/account/key_change_transitions.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "cloud/sync/pass_exclusion.hpp"
#include "cloud/sync/pass_key_gate.hpp"
#include "cloud/sync/sync_runners.hpp"
#include "cloud_fixture.hpp"
#include "vault/field_cipher.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/key_check.hpp"
#include "vault/vault_key.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

constexpr const char* kNewMaster = "another master password";

class KeyChangePassTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        account_id = create_account("keys@example.com");
        sign_in("keys@example.com");
        old_key = *state->lock()->require_key();
    }

    void add(const std::string& title) {
        EntryInput input;
        input.title = title;
        input.password = "pw-" + title;
        ASSERT_TRUE(state->lock()->add_entry(input));
    }

    // A row another device uploaded under `key`.
    void add_remote_row(const std::string& title, const SecretKey& key) {
        FieldCipher cipher(key);
        auto enc = [&](const std::string& text) { return *cipher.encrypt(text); };
        const nlohmann::json row = {{"user_id", account_id},      {"title_enc", enc(title)}, {"username_enc", ""},
                                    {"password_enc", enc("pw")},  {"url_enc", ""},           {"notes_enc", ""},
                                    {"custom_fields_enc", ""},    {"tags_enc", ""},          {"totp_secret_enc", ""},
                                    {"category", "General"},      {"is_deleted", false},
                                    {"client_updated_at", "2030-01-01T00:00:00+00:00"}};
        ASSERT_TRUE(standins->insert_row("vault_entries", row));
    }

    // Local entries whose title does not open under the vault's current key.
    std::size_t local_entries_not_opening() {
        auto vault = state->lock();
        FieldCipher cipher(*vault->require_key());
        std::size_t closed = 0;
        const auto entries = statements::select_all_entries(vault->connection());
        for (const Entry& e : entries.value()) {
            closed += cipher.decrypt(e.title) ? 0 : 1;
        }
        return closed;
    }

    bool eventually_syncing() {
        for (int i = 0; i < 200; ++i) {
            if (state->lock()->sync_status().state == SyncState::Syncing) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }

    bool publish_new_check(const SecretKey& key) {
        const std::string token = state->lock()->session()->access_token;
        return publish_account_key_check(HttpBackendApi::from_environment(), token, account_id, key_check_value(key)).has_value();
    }

    std::size_t writes_to_entries() const {
        return standins->requests_to("POST", "/rest/v1/vault_entries").size() +
               standins->requests_to("PATCH", "/rest/v1/vault_entries").size();
    }

    std::string account_id;
    SecretKey old_key;
};

TEST_F(KeyChangePassTest, APassThatWaitedForAChangeWritesNothingUnderTheOldKey) {
    add("mine");
    ASSERT_TRUE(trigger_sync(*state));
    add("added after the pass");  // would be uploaded by the waiting pass
    add_remote_row("from another device", old_key);  // would be inserted locally by it
    standins->clear_requests();

    std::unique_lock change_holds_the_pass_lock(pass_exclusion_of(*state).one_at_a_time);
    std::thread background([&] { background_sync_cycle(*state); });
    // The cycle has copied the old key and is waiting for its turn.
    ASSERT_TRUE(eventually_syncing());
    ASSERT_TRUE(state->lock()->change_master_password_cloud(kMasterPassword, kNewMaster, key_change_step(KeyChangeEvent::LocalKeyReplaced)));
    change_holds_the_pass_lock.unlock();
    background.join();

    EXPECT_EQ(writes_to_entries(), 0u);
    EXPECT_EQ(local_entries_not_opening(), 0u);
    const SyncStatus status = state->lock()->sync_status();
    EXPECT_EQ(status.state, SyncState::Error);
    EXPECT_EQ(status.error, std::string(kKeyReplacedMeanwhile));
}

TEST_F(KeyChangePassTest, NoPassRunsWhileTheAccountHasNotFollowedTheChange) {
    add("mine");
    ASSERT_TRUE(trigger_sync(*state));
    ASSERT_TRUE(state->lock()->change_master_password_cloud(kMasterPassword, kNewMaster, key_change_step(KeyChangeEvent::LocalKeyReplaced)));
    EXPECT_EQ(read_key_change_stage(state->lock()->connection()), KeyChangeStage::AccountPending);
    standins->clear_requests();

    EXPECT_EQ(trigger_sync(*state), std::unexpected(std::string(kKeyChangeUnfinished)));
    EXPECT_EQ(writes_to_entries(), 0u);
}

// A device whose key is not the account's (by the account's key check value) writes nothing: not
// its own changes remote, not the account's rows local.
TEST_F(KeyChangePassTest, ADeviceWithAStaleKeyWritesNothingAndSaysWhy) {
    add("mine");
    ASSERT_TRUE(trigger_sync(*state));
    add("local change");
    const SecretKey other = derive_vault_key(kNewMaster, kAccountSalt).value();
    add_remote_row("under the account's new key", other);
    // Another device changed the key: the account's check value is now the new key's.
    ASSERT_TRUE(publish_new_check(other));
    standins->clear_requests();
    const auto before = statements::select_all_entries(state->lock()->connection()).value();

    EXPECT_EQ(trigger_sync(*state), std::unexpected(std::string(kKeyChangedElsewhere)));
    EXPECT_EQ(writes_to_entries(), 0u);
    EXPECT_EQ(statements::select_all_entries(state->lock()->connection()).value(), before);
    EXPECT_EQ(state->lock()->sync_status().error, std::string(kKeyChangedElsewhere));
}

}  // namespace
}  // namespace tolvarium::testing
