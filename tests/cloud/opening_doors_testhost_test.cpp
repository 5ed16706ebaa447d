// Every way back into the account, through the testhosts and the stand-ins: a device that kept
// working offline while the master password changed elsewhere, a device whose own change was cut
// off and then overtaken, and an address confirmation cut off on the device typing it. Whichever
// door the person takes, what the device did reaches every device, and one password and one
// address sign in.

#include <gtest/gtest.h>

#include <future>
#include <httplib.h>
#include <map>
#include <string>
#include <thread>

#include "oauth_browser.hpp"
#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using View = std::map<std::string, std::string>;

std::string master(int n) { return "clave maestra número " + std::to_string(n); }

class OpeningDoorsAcrossDevices : public DevicesOfOneAccount {
protected:
    // The code the stand-ins' authenticator shows now for `factor`.
    std::string current_totp(const std::string& factor) const { return standins->current_totp(factor); }

    // A door's answer, with the factor given on `device` when the door asks for it.
    json through_factor(TestHostDevice& device, json answer) {
        if (!answer.value("ok", false) || !answer["value"].is_string()) return answer;
        const std::string factor = answer["value"];
        const json challenge = device.call("cloud_mfa_challenge", {{"factorId", factor}});
        return device.call("cloud_mfa_verify",
                           {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}});
    }

    json sign_in(TestHostDevice& device, const std::string& email, const std::string& password) {
        return through_factor(device, device.call("cloud_login", {{"email", email}, {"password", password}}));
    }

    json unlock(TestHostDevice& device, const std::string& password) {
        return through_factor(device, device.call("vault_restore_session", {{"password", password}}));
    }

    // The provider's sign-in through the consent page, then the vault password.
    json oauth_unlock(TestHostDevice& device, const std::string& email, const std::string& password) {
        const json started = device.call("cloud_oauth_start", {{"provider", "google"}});
        auto awaited = std::async(std::launch::async, [&] { return device.call("cloud_oauth_await"); });
        (void)consent_as(started.value("value", ""), email);
        const json await_answer = awaited.get();
        if (!await_answer.value("ok", false)) return await_answer;
        return through_factor(device, device.call("cloud_oauth_unlock", {{"vaultPassword", password},
                                                                         {"displayName", ""},
                                                                         {"confirmedEmail", email}}));
    }

    // Turns a verified factor on through `device`.
    void turn_factor_on(TestHostDevice& device) {
        const json enrolled = device.call("cloud_mfa_enroll", {{"factorType", "totp"}});
        const std::string factor = enrolled["value"].value("id", "");
        const json challenge = device.call("cloud_mfa_challenge", {{"factorId", factor}});
        ASSERT_EQ(device.call("cloud_mfa_verify_enroll",
                              {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}}),
                  ok(nullptr));
    }

    std::size_t live_rows_of(const std::string& user_id) {
        std::size_t live = 0;
        for (const json& row : remote_rows()) live += row["user_id"] == user_id && !row["is_deleted"].get<bool>();
        return live;
    }

    std::unique_ptr<TestHostDevice> device(const std::string& name) { return start_device(name, false); }
};

enum class Door { Unlock, SignIn, OAuth, RecoveryCode };

// C, signed in beside A, edits an entry and adds one while offline (and, in the rounds with a
// factor, before A turned it on, so that C's session is a first-step one); A changes the password
// once or three times; C comes back by one door with the newest password (or the one a recovery
// code made after the changes gives): the edit and the entry read on C, on A and on a fresh device,
// one remote row each, and C's passes end without an error.
TEST_F(OpeningDoorsAcrossDevices, AStaleDevicesOfflineWorkComesBackByEveryDoor) {
    struct Round {
        const char* name;
        Door door;
        int changes;
        bool second_factor;
    };
    const Round rounds[] = {
        {"unlock after one change, factor on", Door::Unlock, 1, true},
        {"unlock after three changes, factor on", Door::Unlock, 3, true},
        {"sign-out and sign-in after one change, factor on", Door::SignIn, 1, true},
        {"sign-out and sign-in after three changes, factor on", Door::SignIn, 3, true},
        {"OAuth unlock after one change", Door::OAuth, 1, false},
        {"OAuth unlock after three changes", Door::OAuth, 3, false},
        {"a recovery code after one change", Door::RecoveryCode, 1, false},
        {"a recovery code after three changes", Door::RecoveryCode, 3, false},
    };
    const View expected = {{"compartida", "editada en c sin conexión"}, {"nueva en c", "pc"}};
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        const std::string n = std::to_string(&round - rounds);
        const std::string email = "puerta" + n + "@example.com";
        const std::string user = create_account(email, master(0));
        auto a = device("a" + n);
        ASSERT_EQ(sign_in(*a, email, master(0)), ok(nullptr));
        auto c = device("c" + n);
        ASSERT_EQ(sign_in(*c, email, master(0)), ok(nullptr));
        a->add("compartida", "s0");
        a->sync();
        c->sync();
        // Turned on after C signed in: C's stored session is a first-step one, which reads none
        // of the account's rows, key and chain included.
        if (round.second_factor) turn_factor_on(*a);

        // C offline from here.
        c->edit("compartida", "editada en c sin conexión");
        c->add("nueva en c", "pc");
        ASSERT_EQ(c->call("vault_lock"), ok(nullptr));
        for (int i = 1; i <= round.changes; ++i) {
            ASSERT_EQ(a->call("vault_change_password", {{"oldPassword", master(i - 1)}, {"newPassword", master(i)}}),
                      ok(nullptr));
        }
        const std::string newest = master(round.changes);

        json opened;
        switch (round.door) {
            case Door::Unlock:
                opened = unlock(*c, newest);
                break;
            case Door::SignIn:
                ASSERT_EQ(c->call("cloud_logout"), ok(nullptr));
                opened = sign_in(*c, email, newest);
                break;
            case Door::OAuth:
                ASSERT_EQ(c->call("cloud_logout"), ok(nullptr));
                opened = oauth_unlock(*c, email, newest);
                break;
            case Door::RecoveryCode: {
                const json codes = a->call("recovery_generate", {{"masterPassword", newest}});
                ASSERT_TRUE(codes.value("ok", false)) << codes.dump();
                ASSERT_EQ(a->call("recovery_confirm"), ok(nullptr));
                const json recovered =
                    c->call("recovery_unlock_remote", {{"email", email}, {"code", codes["value"][0]}});
                ASSERT_EQ(recovered, ok(newest));
                opened = unlock(*c, recovered["value"]);
                break;
            }
        }
        ASSERT_EQ(opened, ok(nullptr));
        EXPECT_EQ(c->sync().value("errors", -1), 0);
        a->sync();
        EXPECT_EQ(c->view(), expected);
        EXPECT_EQ(a->view(), expected);
        EXPECT_EQ(live_rows_of(user), expected.size()) << "one remote row each";
        auto fresh = device("fresh" + n);
        ASSERT_EQ(sign_in(*fresh, email, newest), ok(nullptr));
        fresh->sync();
        EXPECT_EQ(fresh->view(), expected);
        if (HasFailure()) break;
    }
}

// A is killed after its change swapped the account's key, its account-password request lost; B
// unlocks with A's new password and changes it again; A starts again. A opens with the newest
// password, by unlock and by sign-in, and what it made before the kill and after reaches a fresh
// device.
TEST_F(OpeningDoorsAcrossDevices, ACutOffChangeOvertakenElsewhereOpensWithTheNewestPassword) {
    for (const bool by_sign_in : {false, true}) {
        SCOPED_TRACE(by_sign_in ? "by sign-in" : "by unlock");
        const std::string n = by_sign_in ? "1" : "0";
        const std::string email = "adelantado" + n + "@example.com";
        create_account(email, master(0));
        auto a = device("a" + n);
        auto b = device("b" + n);
        ASSERT_EQ(sign_in(*a, email, master(0)), ok(nullptr));
        ASSERT_EQ(sign_in(*b, email, master(0)), ok(nullptr));
        a->add("antes en a", "a0");
        a->sync();
        b->sync();

        standins->clear_requests();
        const int fault = standins->add_fault({.method = "PUT", .path = "/auth/v1/user", .status = 503,
                                               .delay = std::chrono::milliseconds(1500), .times = 1});
        std::thread changing([&] {
            (void)a->call("vault_change_password", {{"oldPassword", master(0)}, {"newPassword", master(1)}});
        });
        ASSERT_TRUE(eventually([&] { return !standins->requests_to("PUT", "/auth/v1/user").empty(); }));
        a->host.kill_hard();
        changing.join();
        standins->remove_fault(fault);

        ASSERT_EQ(b->call("vault_lock"), ok(nullptr));
        ASSERT_EQ(unlock(*b, master(1)), ok(nullptr)) << "the chain opens A's new key";
        b->add("de b", "b0");
        ASSERT_EQ(b->call("vault_change_password", {{"oldPassword", master(1)}, {"newPassword", master(2)}}), ok(nullptr));

        a->host.restart();
        ASSERT_TRUE(a->ready()) << a->host.ready_line();
        if (by_sign_in) {
            ASSERT_EQ(a->call("cloud_logout"), ok(nullptr));
            ASSERT_EQ(sign_in(*a, email, master(2)), ok(nullptr));
        } else {
            ASSERT_EQ(unlock(*a, master(2)), ok(nullptr));
        }
        a->add("después en a", "a1");
        EXPECT_EQ(a->sync().value("errors", -1), 0);
        const View expected = {{"antes en a", "a0"}, {"de b", "b0"}, {"después en a", "a1"}};
        EXPECT_EQ(a->view(), expected);
        auto fresh = device("fresh" + n);
        ASSERT_EQ(sign_in(*fresh, email, master(2)), ok(nullptr));
        fresh->sync();
        EXPECT_EQ(fresh->view(), expected);
        if (HasFailure()) break;
    }
}

// A types the code of its address change and is killed while the password under the new address
// is on its way (refused): the backend holds the new address, the account password is still salted
// with the old one. B's next unlock with the current master password finishes it: a fresh device
// signs in with the new address, the old one signs in nowhere.
TEST_F(OpeningDoorsAcrossDevices, AnAddressConfirmationCutOffIsFinishedByAnotherDevicesUnlock) {
    constexpr const char* kMoved = "ana.nueva@example.com";
    // The cut-off lies after the address moved: one confirmation moves it here, so that the one
    // code's verification is the step the kill follows (both addresses' confirmations are tested
    // with the change itself).
    ASSERT_EQ(standins->configure({{"secure_email_change", false}}), "");
    auto a = device("a");
    auto b = device("b");
    ASSERT_EQ(sign_in(*a, "ana@example.com", kMasterPassword), ok(nullptr));
    ASSERT_EQ(sign_in(*b, "ana@example.com", kMasterPassword), ok(nullptr));
    a->add("correo", "c0");
    a->sync();
    b->sync();
    ASSERT_EQ(a->call("cloud_change_email", {{"newEmail", kMoved}, {"currentPassword", kMasterPassword}}), ok(nullptr));

    standins->clear_requests();
    const int fault = standins->add_fault({.method = "PUT", .path = "/auth/v1/user", .status = 503,
                                           .delay = std::chrono::milliseconds(1500), .times = 1});
    std::thread confirming([&] {
        (void)a->call("cloud_confirm_email_change", {{"code", standins->latest_code(kMoved)}, {"currentPassword", kMasterPassword}});
    });
    ASSERT_TRUE(eventually([&] { return !standins->requests_to("PUT", "/auth/v1/user").empty(); }));
    a->host.kill_hard();
    confirming.join();
    standins->remove_fault(fault);

    ASSERT_EQ(b->call("vault_lock"), ok(nullptr));
    ASSERT_EQ(unlock(*b, kMasterPassword), ok(nullptr));
    EXPECT_EQ(b->call("vault_get_stored_session_info"), ok(kMoved));

    auto fresh = device("fresh");
    ASSERT_EQ(sign_in(*fresh, kMoved, kMasterPassword), ok(nullptr));
    fresh->sync();
    EXPECT_EQ(fresh->view(), (View{{"correo", "c0"}}));
    auto other = device("other");
    EXPECT_EQ(other->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}),
              failed("Email o contraseña incorrectos."));
}

}  // namespace
}  // namespace tolvarium::testing
