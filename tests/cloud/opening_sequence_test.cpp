// Every way back into an account's vault file, over the in-memory backend. Device C made an edit
// and a new entry that never reached the account; meanwhile its file fell behind the account by
// one or three master-password changes made on device A, or C's own change was cut off before the
// account password followed, or that cut-off change was then overtaken on A. Whichever door C
// comes back by (unlock, sign-out and sign-in, OAuth from its lock screen), with or without a second factor: the
// account's current key is installed, every local entry opens under it, no journal is left, the
// account's key is read only once the session meets its assurance, the first pass ends clean,
// and a fresh device reads C's edit and new entry, one remote row each.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cloud/account/account.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/password_change_services.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/second_factor.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud/auth/sign_out.hpp"
#include "cloud/oauth/oauth_shared.hpp"
#include "cloud/oauth/oauth_vault_unlock.hpp"
#include "cloud/sync/sync_runners.hpp"
#include "commands/vault_change_password.hpp"
#include "commands/vault_commands.hpp"
#include "helpers/fake_backend.hpp"
#include "helpers/temp_dir.hpp"
#include "vault/database_file.hpp"
#include "vault/field_cipher.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/key_check.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

constexpr const char* kEmail = "ana@example.com";
constexpr const char* kSalt = "c2FsdC1vZi10aGUtYWNjdA==";

std::string password(int n) { return "contraseña maestra " + std::to_string(n); }

enum class Door { Unlock, SignIn, OAuth };
enum class Standing { Current, Behind1, Behind3, OwnChangeUnfinished, OwnChangeOvertaken };

// The cloud side of a change whose account-password request is lost on its way.
class LosingAccountPassword final : public PasswordChangeCloud {
public:
    explicit LosingAccountPassword(std::shared_ptr<PasswordChangeCloud> real) : real_(std::move(real)) {}
    std::expected<std::string, std::string> with_session(SharedVault& state) override { return real_->with_session(state); }
    CloudResult<AccountKeyEpoch> read_key_epoch(const std::string& token, const std::string& user) override {
        return real_->read_key_epoch(token, user);
    }
    CloudResult<KeyEpochSwap> swap_key_epoch(const std::string& token, const AccountKeyEpoch& expected,
                                             const std::string& check, const std::string& sealed) override {
        return real_->swap_key_epoch(token, expected, check, sealed);
    }
    CloudResult<std::string> backend_address(const std::string& token) override { return real_->backend_address(token); }
    CloudResult<void> update_account_password(const std::string&, const std::string&, const std::string&) override {
        return std::unexpected(CloudError::network("Operation timed out"));
    }
    CloudResult<void> clear_remote_recovery_codes(const std::string& token, const std::string& user) override {
        return real_->clear_remote_recovery_codes(token, user);
    }
    void do_sync(SharedVault& state, const std::string& token, const std::string& user) override {
        real_->do_sync(state, token, user);
    }

private:
    std::shared_ptr<PasswordChangeCloud> real_;
};

// One device: its own application-data folder and vault state, on the shared backend.
class Device {
public:
    explicit Device(std::shared_ptr<FakeBackend> backend) : backend_(std::move(backend)) {
        ScopedEnv xdg("XDG_DATA_HOME", home_.path().string());
        auto path = resolve_db_path();
        EXPECT_TRUE(path) << path.error();
        auto conn = open_database(*path);
        EXPECT_TRUE(conn) << conn.error().text();
        state = std::make_shared<SharedVault>(Vault(std::move(*conn)));
        account_of(*state).backend = backend_;
    }

    // Files are found in the folder the environment names: each device's steps run in its own.
    template <class Step>
    auto at_home(Step step) {
        ScopedEnv xdg("XDG_DATA_HOME", home_.path().string());
        return step();
    }

    // A door's answer with the second factor given whenever it asks for it.
    std::expected<void, std::string> through_factor(std::expected<std::optional<std::string>, std::string> opened) {
        if (!opened) return std::unexpected(opened.error());
        if (!*opened) return {};
        const std::string factor = **opened;
        auto challenge = create_mfa_challenge(*state, factor);
        if (!challenge) return std::unexpected(challenge.error());
        return at_home([&] {
            return mfa_verify(*state, factor, *challenge, backend_->factor_code(factor), "mfa_verified", std::nullopt);
        });
    }

    std::expected<void, std::string> sign_in(const std::string& master) {
        return at_home([&] { return through_factor(sign_in_by_password(*state, kEmail, master)); });
    }
    std::expected<void, std::string> unlock(const std::string& master) {
        return at_home([&] { return through_factor(restore_session(*state, master)); });
    }
    std::expected<void, std::string> oauth(const std::string& master, const std::string& user) {
        // The provider's sign-in hands a session of the account, as a grant would.
        auto grant = backend_->password_grant(kEmail, backend_->account_secret(user));
        if (!grant || grant->status != 200) return std::unexpected(std::string("no provider session"));
        const auto reply = nlohmann::json::parse(grant->body);
        OAuthShared shared;
        shared.pending.set(PendingOAuth{reply["access_token"], reply["refresh_token"], reply["user"]["id"],
                                        reply["user"]["email"], kSalt});
        return at_home([&] { return through_factor(unlock_oauth_vault(shared, *state, master, "")); });
    }
    void sign_out_here() {
        at_home([&] {
            sign_out(*state);
            return 0;
        });
    }
    void lock() { commands::vault_lock(*state); }

    std::expected<void, std::string> change_password(const std::string& from, const std::string& to,
                                                     bool lose_account_password = false) {
        std::shared_ptr<PasswordChangeCloud> cloud = make_account_password_change(*state);
        if (lose_account_password) cloud = std::make_shared<LosingAccountPassword>(cloud);
        auto changed = at_home([&] { return commands::vault_change_password(from, to, *state, *cloud); });
        if (!changed) return std::unexpected(changed.error());
        return {};
    }

    std::int64_t add(const std::string& title) {
        EntryInput input;
        input.title = title;
        input.password = "clave de " + title;
        auto added = state->lock()->add_entry(input);
        EXPECT_TRUE(added) << (added ? "" : added.error().text());
        return added.value_or(0);
    }
    void retitle(std::int64_t id, const std::string& title) {
        EntryInput input;
        input.title = title;
        input.password = "clave de " + title;
        auto updated = state->lock()->update_entry(id, input);
        EXPECT_TRUE(updated) << (updated ? "" : updated.error().text());
    }
    void sync() { EXPECT_TRUE(trigger_sync(*state)); }

    // The titles of the file's live entries; an entry that does not open under the installed key
    // is named "(sellada)".
    std::vector<std::string> titles() {
        auto vault = state->lock();
        std::vector<std::string> out;
        auto key = vault->require_key();
        if (!key) return {"(bloqueado)"};
        FieldCipher cipher(*key);
        auto entries = statements::select_all_entries(vault->connection());
        EXPECT_TRUE(entries);
        for (const Entry& entry : entries.value_or(std::vector<Entry>{})) {
            if (entry.is_deleted) continue;
            auto title = cipher.decrypt(entry.title);
            auto secret = cipher.decrypt(entry.password_enc);
            out.push_back(title && secret ? *title : "(sellada)");
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string installed_key_check() {
        auto vault = state->lock();
        auto key = vault->require_key();
        return key ? key_check_value(*key) : "";
    }
    KeyChangeStage stage() { return read_key_change_stage(state->lock()->connection()); }
    SyncStatus status() { return state->lock()->sync_status(); }
    std::string user_id() {
        auto vault = state->lock();
        return vault->session() ? vault->session()->user_id : vault->get_setting("cloud_user_id").value_or("");
    }

    std::shared_ptr<SharedVault> state;

private:
    TempDir home_;
    std::shared_ptr<FakeBackend> backend_;
};

struct Case {
    Door door;
    Standing standing;
    bool second_factor;
};

std::string name_of(const ::testing::TestParamInfo<Case>& info) {
    static const std::map<Door, std::string> doors = {{Door::Unlock, "Unlock"}, {Door::SignIn, "SignIn"}, {Door::OAuth, "OAuth"}};
    static const std::map<Standing, std::string> standings = {{Standing::Current, "Current"},
                                                              {Standing::Behind1, "Behind1"},
                                                              {Standing::Behind3, "Behind3"},
                                                              {Standing::OwnChangeUnfinished, "OwnChangeUnfinished"},
                                                              {Standing::OwnChangeOvertaken, "OwnChangeOvertaken"}};
    return doors.at(info.param.door) + standings.at(info.param.standing) +
           (info.param.second_factor ? "WithFactor" : "WithoutFactor");
}

class OpeningSequence : public ::testing::TestWithParam<Case> {};

TEST_P(OpeningSequence, OpensUnderTheAccountsKeyWithEveryEntryOfTheDevice) {
    const Case c = GetParam();
    auto backend = std::make_shared<FakeBackend>();
    const std::string user = backend->add_account(kEmail, derive_cloud_auth_secret(password(0), kEmail), true,
                                                  {{"enc_salt", kSalt}});
    if (c.second_factor) backend->add_verified_factor(user);

    Device dev_c(backend);
    Device dev_a(backend);
    ASSERT_TRUE(dev_c.sign_in(password(0)));
    const std::int64_t shared_entry = dev_c.add("compartida");
    dev_c.sync();
    ASSERT_TRUE(dev_a.sign_in(password(0)));

    // C's work that never reaches the account before the door, and the password that opens it.
    const auto work_offline = [&] {
        dev_c.retitle(shared_entry, "editada sin conexión");
        dev_c.add("nueva sin conexión");
    };
    std::string newest = password(0);
    std::string previous = password(0);
    switch (c.standing) {
        case Standing::Current:
            work_offline();
            break;
        case Standing::Behind1:
        case Standing::Behind3: {
            work_offline();
            dev_c.lock();
            const int changes = c.standing == Standing::Behind1 ? 1 : 3;
            for (int n = 1; n <= changes; ++n) ASSERT_TRUE(dev_a.change_password(password(n - 1), password(n)));
            newest = password(changes);
            previous = password(changes - 1);
            break;
        }
        case Standing::OwnChangeUnfinished:
        case Standing::OwnChangeOvertaken: {
            dev_a.lock();
            auto cut = dev_c.change_password(password(0), password(1), /*lose_account_password=*/true);
            ASSERT_FALSE(cut);
            ASSERT_EQ(dev_c.stage(), KeyChangeStage::AccountPending);
            work_offline();
            newest = password(1);
            if (c.standing == Standing::OwnChangeOvertaken) {
                // A follows C's change with C's new password, then changes it again.
                ASSERT_TRUE(dev_a.unlock(password(1)));
                ASSERT_TRUE(dev_a.change_password(password(1), password(2)));
                newest = password(2);
                previous = password(1);
            }
            break;
        }
    }
    dev_c.lock();
    const std::vector<std::string> expected_titles = {"editada sin conexión", "nueva sin conexión"};

    backend->forget_requests();
    std::expected<void, std::string> opened;
    switch (c.door) {
        case Door::Unlock:
            opened = dev_c.unlock(newest);
            break;
        case Door::SignIn:
            dev_c.sign_out_here();
            opened = dev_c.sign_in(newest);
            if (!opened && c.standing == Standing::OwnChangeUnfinished) {
                // The account never learnt the new password: the person gives the previous one,
                // is asked for the new one, and gives it.
                auto asked = dev_c.sign_in(password(0));
                EXPECT_FALSE(asked);
                opened = dev_c.sign_in(newest);
            }
            break;
        case Door::OAuth:
            // From the lock screen of its own file, as after an expired session: that file's
            // verifier confirms this device's own new password, which the account never learnt.
            opened = dev_c.oauth(newest, user);
            break;
    }
    ASSERT_TRUE(opened) << opened.error();

    const auto table = backend->table_rows("vault_key_checks");
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(dev_c.installed_key_check(), table[0]["key_check"].get<std::string>()) << "the account's key is installed";
    EXPECT_EQ(dev_c.titles(), expected_titles) << "every local entry opens under it";
    EXPECT_EQ(dev_c.stage(), KeyChangeStage::None) << "no journal is left once the first pass ran";
    EXPECT_EQ(dev_c.status().state, SyncState::Ok) << dev_c.status().error.value_or("");

    if (c.second_factor) {
        // The account's key and chain are hidden from a first-step session: read only after it.
        const auto asked = backend->requests();
        const auto verified = std::find(asked.begin(), asked.end(), "verify_factor");
        ASSERT_NE(verified, asked.end());
        for (const char* key_request : {"get_key_check", "get_key_chain"}) {
            EXPECT_EQ(std::find(asked.begin(), verified, key_request), verified) << key_request << " before the factor";
        }
    }

    std::size_t live_rows = 0;
    for (const auto& row : backend->table_rows("vault_entries")) live_rows += row.value("is_deleted", false) ? 0 : 1;
    EXPECT_EQ(live_rows, 2u) << "one remote row each";

    Device fresh(backend);
    ASSERT_TRUE(fresh.sign_in(newest));
    EXPECT_EQ(fresh.titles(), expected_titles);
    dev_a.lock();
    ASSERT_TRUE(dev_a.unlock(newest));
    dev_a.sync();
    EXPECT_EQ(dev_a.titles(), expected_titles);
}

std::vector<Case> every_case() {
    std::vector<Case> cases;
    for (Door door : {Door::Unlock, Door::SignIn, Door::OAuth}) {
        for (Standing standing : {Standing::Current, Standing::Behind1, Standing::Behind3, Standing::OwnChangeUnfinished,
                                  Standing::OwnChangeOvertaken}) {
            for (bool factor : {false, true}) cases.push_back({door, standing, factor});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryDoor, OpeningSequence, ::testing::ValuesIn(every_case()), name_of);

// An address change whose code the backend took but whose password never followed (the device
// typing it was cut off): the account password is still salted with the old address, so neither
// address signs in. Another device's next unlock with the current master password sets it under
// the address the backend holds, and follows that address itself.
class CutOffAddress : public ::testing::TestWithParam<bool> {};

TEST_P(CutOffAddress, TheNextUnlockWithTheCurrentPasswordMakesTheBackendsAddressSignIn) {
    constexpr const char* kMoved = "ana.nueva@example.com";
    auto backend = std::make_shared<FakeBackend>();
    const std::string user = backend->add_account(kEmail, derive_cloud_auth_secret(password(0), kEmail), true,
                                                  {{"enc_salt", kSalt}});
    if (GetParam()) backend->add_verified_factor(user);
    Device dev_b(backend);
    ASSERT_TRUE(dev_b.sign_in(password(0)));
    dev_b.add("compartida");
    dev_b.sync();
    dev_b.lock();
    backend->set_account_email(user, kMoved);
    ASSERT_FALSE(backend->password_grant(kMoved, derive_cloud_auth_secret(password(0), kMoved))->status == 200);

    ASSERT_TRUE(dev_b.unlock(password(0)));
    EXPECT_EQ(dev_b.state->lock()->get_setting("cloud_email"), std::optional<std::string>(kMoved));
    EXPECT_EQ(backend->password_grant(kEmail, derive_cloud_auth_secret(password(0), kEmail))->status, 400)
        << "only the backend's address signs in";

    Device fresh(backend);
    ASSERT_TRUE(fresh.at_home([&] { return fresh.through_factor(sign_in_by_password(*fresh.state, kMoved, password(0))); }));
    EXPECT_EQ(fresh.titles(), std::vector<std::string>{"compartida"});
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutFactor, CutOffAddress, ::testing::Bool());

}  // namespace
}  // namespace tolvarium::testing
