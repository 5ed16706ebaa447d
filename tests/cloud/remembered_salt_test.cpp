#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/remembered_account_salt.hpp"
#include "cloud/account/account.hpp"
#include "cloud/auth/sign_out.hpp"
#include "cloud_fixture.hpp"
#include "vault/database_file.hpp"
#include "vault/settings.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::testing {
namespace {

namespace fs = std::filesystem;

class RememberedSaltTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        account_of(*state).sync_pass = [](const BackendApi&, SharedVault&, const std::string&, const std::string&, std::optional<RemoteListing>) {};
    }

    // An account file as a sign-in leaves it, with its mtime set `age` in the past.
    void write_account_file(const std::string& name, const std::string& email, const std::string& salt,
                            std::chrono::hours age = std::chrono::hours(0)) {
        const std::string path = data_dir() + "/" + name;
        {
            auto conn = open_database(path);
            ASSERT_TRUE(conn);
            ASSERT_TRUE(write_setting(*conn, "cloud_email", email));
            ASSERT_TRUE(write_setting(*conn, "cloud_enc_salt", salt));
        }
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }

    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(data_dir())) names.insert(entry.path().filename().string());
        return names;
    }

    SecretKey open_key() {
        auto vault = state->lock();
        auto held = vault->require_key();
        EXPECT_TRUE(held);
        return held ? *held : SecretKey{};
    }
};

TEST_F(RememberedSaltTest, FindsTheSaltOfTheNewestFileOfThatAccountAndChangesNothing) {
    write_account_file("vault-old.db", "ana@example.com", "b2xkLXNhbHQtb2YtYW5h", std::chrono::hours(48));
    write_account_file("vault-new.db", " Ana@Example.COM", kAccountSalt, std::chrono::hours(1));
    write_account_file("vault-other.db", "luis@example.com", "bHVpcy1zYWx0");
    write_account_file("vault-nosalt.db", "ana@example.com", "");
    {
        auto conn = open_database(data_dir() + "/vault.db");
        ASSERT_TRUE(conn);
        ASSERT_TRUE(write_setting(*conn, "cloud_email", "ana@example.com"));
        ASSERT_TRUE(write_setting(*conn, "cloud_enc_salt", "dmF1bHQtZGItc2FsdA=="));
    }
    const auto before = files();

    EXPECT_EQ(remembered_account_salt("ana@example.com"), std::optional<std::string>(kAccountSalt));
    EXPECT_EQ(remembered_account_salt("luis@example.com"), std::optional<std::string>("bHVpcy1zYWx0"));
    EXPECT_EQ(remembered_account_salt("nadie@example.com"), std::nullopt);
    EXPECT_EQ(files(), before) << "the look-up creates no file and leaves none behind";
}

// Whatever the device remembers, the open vault's key is the one derived from the salt the
// backend names: a remembered salt that no longer matches (or cannot be read) is thrown away.
TEST_F(RememberedSaltTest, TheKeyAlwaysComesFromTheSaltTheBackendNames) {
    const std::string id = create_account("ana@example.com");
    const SecretKey expected = *derive_vault_key(kMasterPassword, kAccountSalt);
    const std::string file = "vault-" + id + ".db";

    struct Case {
        const char* remembered;
        const char* what;
    };
    for (const Case& c : {Case{nullptr, "first sign-in on this device"},
                          Case{kAccountSalt, "the salt remembered from the last sign-in"},
                          Case{"b3RoZXItc2FsdC1sZWZ0LW92ZXI=", "a stale salt of an earlier account"},
                          Case{"%%% not base64 %%%", "an unreadable salt"}}) {
        SCOPED_TRACE(c.what);
        if (c.remembered != nullptr) {
            ASSERT_TRUE(fs::exists(data_dir() + "/" + file));
            auto conn = open_database(data_dir() + "/" + file);
            ASSERT_TRUE(conn);
            ASSERT_TRUE(write_setting(*conn, "cloud_enc_salt", c.remembered));
        }
        auto signed_in = sign_in_by_password(*state, "ana@example.com", kMasterPassword);
        ASSERT_TRUE(signed_in) << signed_in.error();
        EXPECT_TRUE(open_key() == expected);
        EXPECT_EQ(setting_in(file, "cloud_enc_salt"), kAccountSalt);
        sign_out(*state);
    }
}

TEST_F(RememberedSaltTest, AWrongPasswordWithARememberedSaltLeavesTheDeviceSignedOut) {
    create_account("ana@example.com");
    sign_in("ana@example.com");
    sign_out(*state);

    EXPECT_EQ(sign_in_by_password(*state, "ana@example.com", "wrong").error(), "Email o contraseña incorrectos.");
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), "");
    auto vault = state->lock();
    EXPECT_TRUE(vault->is_locked());
    EXPECT_FALSE(vault->session());
}

}  // namespace
}  // namespace tolvarium::testing
