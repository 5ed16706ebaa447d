// The pass that ends every way of signing in and the master-password change, through testhosts
// against the stand-ins, with no pass asked for: the account's entries are on the device when the
// sign-in answers, and after a password change the backend holds them under the new key only.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <set>

#include "oauth_browser.hpp"
#include "testhost_fixture.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

constexpr const char* kAna = "ana@example.com";
constexpr const char* kNewMaster = "otra clave maestra larga";

class SyncAtSignIn : public DevicesOfOneAccount {
protected:
    // Listings begun: a listing's later pages ask for the rows after an id, and are not counted.
    std::size_t listings() const {
        std::size_t begun = 0;
        for (const auto& request : standins->requests_to("GET", "/rest/v1/vault_entries")) {
            if (request.query.find("id=") == std::string::npos) ++begun;
        }
        return begun;
    }

    // The browser sign-in of ana on `d`, through the stand-ins' consent page.
    void sign_in_through_browser(const TestHostDevice& d) const {
        const std::string authorize = d.value_of("cloud_oauth_start", {{"provider", "google"}});
        auto awaited = std::async(std::launch::async, [&] { return d.call("cloud_oauth_await"); });
        EXPECT_EQ(consent_as(authorize, kAna).status, 200);
        EXPECT_EQ(awaited.get(), ok({{"has_vault", true}, {"email", kAna}}));
        EXPECT_EQ(d.call("cloud_oauth_unlock", {{"vaultPassword", kMasterPassword}, {"displayName", ""}, {"confirmedEmail", kAna}}), ok(nullptr));
    }

    // The pass ran and was recorded: only a pass leaves the sign-in's "Syncing" for "Ok".
    static void expect_synced(const TestHostDevice& d) {
        const json status = d.value_of("get_sync_status");
        EXPECT_EQ(status["state"], "Ok") << d.name << " " << status;
        EXPECT_TRUE(status["last_sync"].is_string()) << d.name << " " << status;
    }
};

TEST_F(SyncAtSignIn, EveryWayOfSigningInBringsTheAccountsEntries) {
    auto a = start_device("a");
    auto locked = start_device("locked");
    ASSERT_TRUE(a->ready() && locked->ready());
    ASSERT_EQ(locked->call("vault_lock"), ok(nullptr));

    struct Way {
        const char* name;
        std::function<std::unique_ptr<TestHostDevice>()> sign_in;
    };
    const Way ways[] = {
        {"password sign-in on a new device",
         [&] {
             auto d = start_device("by password", false);
             d->sign_in(kAna);
             return d;
         }},
        {"browser sign-in on a new device",
         [&] {
             auto d = start_device("by browser", false);
             sign_in_through_browser(*d);
             return d;
         }},
        {"unlock with the stored session",
         [&] {
             EXPECT_EQ(locked->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));
             return std::move(locked);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // An entry that reached the backend after every device but a had last synced.
        a->add(way.name, "pw");
        a->sync();
        const std::size_t before = listings();
        const auto d = way.sign_in();
        EXPECT_EQ(listings(), before + 1) << "one listing, whether taken ahead of the pass or by it";
        EXPECT_EQ(d->view(), a->view());
        expect_synced(*d);
    }
}

TEST_F(SyncAtSignIn, EveryWayOfRegisteringEndsWithAPass) {
    auto d = start_device("d", false);
    ASSERT_TRUE(d->ready());
    std::size_t before = listings();
    ASSERT_EQ(d->call("cloud_register", {{"email", "berta@example.com"}, {"password", kMasterPassword},
                                         {"displayName", "Berta"}}),
              ok(nullptr));
    EXPECT_EQ(listings(), before + 1);
    expect_synced(*d);

    auto e = start_device("e", false);
    ASSERT_TRUE(e->ready());
    ASSERT_EQ(e->call("cloud_send_signup_otp", {{"email", "carla@example.com"}}), ok(nullptr));
    before = listings();
    ASSERT_EQ(e->call("cloud_complete_registration", {{"email", "carla@example.com"},
                                                      {"otp", standins->latest_code("carla@example.com")},
                                                      {"password", kMasterPassword},
                                                      {"displayName", "Carla"}}),
              ok(nullptr));
    EXPECT_EQ(listings(), before + 1);
    expect_synced(*e);
}

TEST_F(SyncAtSignIn, AMasterPasswordChangeLeavesTheBackendReadableOnlyWithTheNewPassword) {
    auto a = start_device("a");
    ASSERT_TRUE(a->ready());
    for (const char* title : {"uno", "dos", "tres"}) a->add(title, std::string("pw-") + title);
    a->sync();

    ASSERT_EQ(a->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", kNewMaster}}),
              ok(nullptr));
    expect_synced(*a);

    const auto old_key = derive_vault_key(kMasterPassword, kAccountSalt);
    const auto new_key = derive_vault_key(kNewMaster, kAccountSalt);
    ASSERT_TRUE(old_key && new_key);
    std::set<std::string> titles;
    for (const json& row : remote_rows()) {
        for (const char* column : {"title_enc", "username_enc", "password_enc", "url_enc", "notes_enc"}) {
            const std::string field = row[column];
            EXPECT_TRUE(decrypt_field(field, *new_key)) << column << " of " << row["id"];
            EXPECT_FALSE(decrypt_field(field, *old_key)) << column << " of " << row["id"] << " is still under the old key";
        }
        if (auto title = decrypt_field(row["title_enc"].get<std::string>(), *new_key)) titles.insert(*title);
    }
    EXPECT_EQ(titles, (std::set<std::string>{"uno", "dos", "tres"})) << "one row per entry, none added";

    auto b = start_device("b", false);
    ASSERT_TRUE(b->ready());
    b->sign_in(kAna, kNewMaster);
    EXPECT_EQ(b->view(), a->view());
    EXPECT_EQ(b->view().size(), 3u);
}

TEST_F(SyncAtSignIn, AnEntryOnTheBackendThatTheChangingDeviceHadNotPulledYetIsKept) {
    auto a = start_device("a");
    auto b = start_device("b");
    ASSERT_TRUE(a->ready() && b->ready());
    b->add("from b", "pw-b");
    b->sync();

    // a has not synced since b's addition, so the row is still under the old key when a changes.
    ASSERT_EQ(a->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", kNewMaster}}),
              ok(nullptr));
    EXPECT_EQ(a->view(), (std::map<std::string, std::string>{{"from b", "pw-b"}}));

    auto c = start_device("c", false);
    ASSERT_TRUE(c->ready());
    c->sign_in(kAna, kNewMaster);
    EXPECT_EQ(c->view(), a->view());
    EXPECT_EQ(c->sync(), json({{"uploaded", 0}, {"downloaded", 0}, {"deleted", 0}, {"errors", 0}}))
        << "every remote row reads under the new key";
}

}  // namespace
}  // namespace tolvarium::testing
