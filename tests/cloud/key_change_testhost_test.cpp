// Master-password changes of an account with several devices, each a testhost with its own data
// folder against one set of stand-ins: a change killed at any step, a device still unlocked with
// the old key, a remote edit stamped ahead of the changing device's clock, and a change whose first
// pass cannot pull. Afterwards one password opens every device and every entry reads under it.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "cloud/auth/account_secret.hpp"
#include "cloud/client/backend_client.hpp"
#include "support/rfc3339.hpp"
#include "testhost_fixture.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using View = std::map<std::string, std::string>;

constexpr const char* kNewMaster = "a brand new master password";

class KeyChangeAcrossDevices : public DevicesOfOneAccount {
protected:
    json change(TestHostDevice& device, const std::string& from = kMasterPassword, const std::string& to = kNewMaster) {
        return device.call("vault_change_password", {{"oldPassword", from}, {"newPassword", to}});
    }

    static SecretKey key_of(const std::string& master) { return derive_vault_key(master, kAccountSalt).value(); }

    // Remote rows of the account (live ones) whose title does not open under `master`'s key.
    std::size_t remote_rows_not_opening(const std::string& user_id, const std::string& master) {
        const SecretKey key = key_of(master);
        std::size_t closed = 0;
        for (const json& row : remote_rows()) {
            if (row["user_id"] != user_id || row["is_deleted"].get<bool>()) continue;
            closed += decrypt_field(row["title_enc"].get<std::string>(), key).has_value() ? 0 : 1;
        }
        return closed;
    }

    // The access token of a password grant, for changing remote rows as another client would.
    std::string access_token(const std::string& email, const std::string& master) {
        const BackendClient client = BackendClient::create();
        auto reply = client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"), std::nullopt,
                                 json{{"email", email}, {"password", derive_cloud_auth_secret(master, email)}});
        EXPECT_TRUE(reply && reply->is_success());
        return reply ? json::parse(reply->body).value("access_token", "") : "";
    }

    void patch_remote_row(const std::string& token, const std::string& id, const json& changes) {
        const BackendClient client = BackendClient::create();
        auto reply = client.send(HttpMethod::Patch, client.rest_url("/vault_entries?id=eq." + id), token, changes);
        ASSERT_TRUE(reply && reply->is_success()) << (reply ? reply->body : reply.error().text());
    }

    std::string cloud_id_of(TestHostDevice& device, const std::string& title) {
        for (const json& entry : device.value_of("get_entries")) {
            if (entry.value("title", "") == title && entry["cloud_id"].is_string()) return entry["cloud_id"];
        }
        ADD_FAILURE() << device.name << " has no synced entry " << title;
        return "";
    }

    bool unlocks(TestHostDevice& device, const std::string& master) {
        return device.call("vault_restore_session", {{"password", master}}) == ok(nullptr);
    }

    // A device signed in afresh with `master` reads every entry of `expected`.
    void fresh_device_reads(const std::string& email, const std::string& master, const View& expected) {
        auto fresh = start_device("fresh-" + std::to_string(++fresh_devices_), false);
        fresh->sign_in(email, master);
        EXPECT_EQ(fresh->view(), expected) << "a fresh device signed in with " << master;
    }

private:
    int fresh_devices_ = 0;
};

// Where the change is cut short: the first request of `method` `path` that it sends is held back
// (and answered with `status` afterwards, or handled for real when none is given, as a reply lost
// on its way back), and the process is killed while it waits; with `answered` the change gets the
// answer and the kill comes after the command has replied.
struct KillPoint {
    const char* name;
    const char* method;
    const char* path;
    std::optional<int> status;
    bool answered;
    const char* opens;  // the one master password that opens the device afterwards
};

TEST_F(KeyChangeAcrossDevices, AChangeKilledAtAnyStepLeavesOnePasswordThatOpensEveryDeviceAndEveryEntry) {
    const KillPoint points[] = {
        // A device in step: the pass before the change reads the account's stamp and lists nothing.
        {"during the pass before the change", "GET", "/rest/v1/account_revisions", 503, false, kMasterPassword},
        {"after the re-encryption, before the key check value", "POST", "/rest/v1/vault_key_checks", 503, false,
         kNewMaster},
        {"key check value stored, its reply lost", "POST", "/rest/v1/vault_key_checks", std::nullopt, false,
         kNewMaster},
        {"before the account password reaches the backend", "PUT", "/auth/v1/user", 503, false, kNewMaster},
        {"account password stored, its reply lost", "PUT", "/auth/v1/user", std::nullopt, false, kNewMaster},
        {"account password refused", "PUT", "/auth/v1/user", 422, true, kNewMaster},
        {"during the pass after the change", "PATCH", "/rest/v1/vault_entries", 503, false, kNewMaster},
        {"after the change answered", "", "", std::nullopt, true, kNewMaster},
    };
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        const std::string email = "kill" + std::to_string(&point - points) + "@example.com";
        const std::string user_id = create_account(email);
        auto device = start_device(std::string("a-") + std::to_string(&point - points), false);
        device->sign_in(email);
        View expected;
        for (int i = 0; i < 6; ++i) {
            const std::string title = "e" + std::to_string(i);
            device->add(title, "pw" + std::to_string(i));
            expected[title] = "pw" + std::to_string(i);
        }
        device->sync();

        standins->clear_requests();
        int fault = 0;
        if (*point.method != '\0') {
            standins::FaultSpec held;
            held.method = point.method;
            held.path = point.path;
            held.status = point.status;
            if (point.status && *point.status == 422) held.body = R"({"code":422,"msg":"Password is too weak"})";
            held.delay = point.answered ? std::chrono::milliseconds(0) : std::chrono::milliseconds(1500);
            held.times = 1;
            fault = standins->add_fault(held);
        }
        json answer;
        std::thread changing([&] { answer = change(*device); });
        bool sent = true;
        if (point.answered) {
            changing.join();
        } else {
            sent = eventually([&] { return !standins->requests_to(point.method, point.path).empty(); });
            EXPECT_TRUE(sent) << "the change never sent " << point.method << " " << point.path;
        }
        device->host.kill_hard();
        if (changing.joinable()) changing.join();
        if (!sent) {
            standins->remove_fault(fault);
            continue;
        }
        if (!point.answered) {
            // What the backend does with a request whose sender is gone happens all the same.
            EXPECT_TRUE(eventually([&] { return standins->requests_to(point.method, point.path).front().status != 0; }));
        }
        if (fault != 0) standins->remove_fault(fault);

        device->host.restart();
        ASSERT_TRUE(device->ready()) << device->host.ready_line();
        const std::string other = std::string(point.opens) == kNewMaster ? kMasterPassword : kNewMaster;
        EXPECT_FALSE(unlocks(*device, other)) << "the other password must not open this device";
        ASSERT_TRUE(unlocks(*device, point.opens)) << answer.dump();
        EXPECT_EQ(device->view(), expected);
        device->sync();
        EXPECT_EQ(remote_rows_not_opening(user_id, point.opens), 0u);
        fresh_device_reads(email, point.opens, expected);
        if (HasFailure()) break;
    }
}

TEST_F(KeyChangeAcrossDevices, ADeviceUnlockedWithTheOldKeyLosesNothingAndWritesNothingUnderItAfterTheChange) {
    auto a = start_device("a");
    auto b = start_device("b");
    a->add("a1", "pa1");
    a->add("shared", "s0");
    a->sync();
    b->add("b0", "pb0");
    b->sync();
    a->sync();
    // B's changes before A's change, not yet synced.
    b->edit("shared", "s-b");
    b->add("b1", "pb1");

    ASSERT_EQ(change(*a), ok(nullptr));
    // B's changes after A's change, still under the old key in B's memory.
    b->edit("a1", "pa1-b");
    b->add("b2", "pb2");
    const json rows_after_change = remote_rows();
    const json stale = b->call("trigger_sync");
    EXPECT_EQ(stale, failed("La contraseña maestra se cambió en otro dispositivo: desbloquea con la nueva contraseña maestra"));
    EXPECT_EQ(b->value_of("get_sync_status")["state"], "Error");
    EXPECT_EQ(remote_rows(), rows_after_change) << "B wrote under the old key after the change";

    // Given the new password while it still holds the old key, B brings its own file under the new
    // key and then syncs.
    ASSERT_TRUE(unlocks(*b, kNewMaster));
    a->sync();
    b->sync();
    a->sync();
    const View expected = {{"a1", "pa1-b"}, {"shared", "s-b"}, {"b0", "pb0"}, {"b1", "pb1"}, {"b2", "pb2"}};
    EXPECT_EQ(a->view(), expected);
    EXPECT_EQ(b->view(), expected);
    EXPECT_EQ(remote_rows_not_opening(account_id, kNewMaster), 0u);
    fresh_device_reads("ana@example.com", kNewMaster, expected);
    // And the old password opens none of them any more.
    EXPECT_EQ(a->call("vault_lock"), ok(nullptr));
    EXPECT_FALSE(unlocks(*a, kMasterPassword));
    EXPECT_EQ(b->call("vault_lock"), ok(nullptr));
    EXPECT_FALSE(unlocks(*b, kMasterPassword));
}

// Locked when the change happened elsewhere: the previous password is answered with the request for
// the new one, and the unlock with the new one keeps what this device had not synced yet.
TEST_F(KeyChangeAcrossDevices, AnUnlockWithTheOldPasswordAfterAChangeElsewhereAsksForTheNewOneAndLosesNothing) {
    auto a = start_device("a");
    auto b = start_device("b");
    a->add("e", "pw");
    a->sync();
    b->sync();
    b->edit("e", "edited on b");
    b->add("new on b", "nb");
    ASSERT_EQ(b->call("vault_lock"), ok(nullptr));
    ASSERT_EQ(change(*a), ok(nullptr));

    EXPECT_EQ(b->call("vault_restore_session", {{"password", kMasterPassword}}),
              failed("La contraseña maestra se cambió en otro dispositivo: desbloquea con la nueva contraseña maestra"));
    ASSERT_TRUE(unlocks(*b, kNewMaster));
    a->sync();
    const View expected = {{"e", "edited on b"}, {"new on b", "nb"}};
    EXPECT_EQ(b->view(), expected);
    EXPECT_EQ(a->view(), expected);
    EXPECT_EQ(remote_rows_not_opening(account_id, kNewMaster), 0u);
}

TEST_F(KeyChangeAcrossDevices, ARemoteEditStampedAheadOfTheChangingDevicesClockIsReencryptedToo) {
    auto a = start_device("a");
    auto b = start_device("b");
    for (const char* title : {"x", "y", "z"}) a->add(title, "pw");
    a->sync();
    b->sync();
    b->edit("y", "from b");
    b->sync();
    const auto ahead = std::chrono::system_clock::now() + std::chrono::minutes(10);
    patch_remote_row(access_token("ana@example.com", kMasterPassword), cloud_id_of(*b, "y"),
                     {{"client_updated_at", format_rfc3339_utc(ahead)}});

    ASSERT_EQ(change(*a), ok(nullptr));
    EXPECT_EQ(remote_rows_not_opening(account_id, kNewMaster), 0u);
    fresh_device_reads("ana@example.com", kNewMaster, {{"x", "pw"}, {"y", "from b"}, {"z", "pw"}});
}

TEST_F(KeyChangeAcrossDevices, AChangeWhoseFirstPassCannotPullLeavesTheOldPasswordWorkingEverywhere) {
    auto a = start_device("a");
    auto b = start_device("b");
    a->add("mine", "pw");
    a->sync();
    b->add("theirs", "pb");
    b->sync();

    standins::FaultSpec listing;
    listing.method = "GET";
    listing.path = "/rest/v1/vault_entries";
    listing.status = 500;
    listing.times = 1;
    standins->add_fault(listing);
    const json answer = change(*a);
    ASSERT_FALSE(answer.value("ok", true)) << answer.dump();
    EXPECT_TRUE(answer["error"].get<std::string>().starts_with("No se pudo sincronizar antes del cambio"))
        << answer.dump();

    const View expected = {{"mine", "pw"}, {"theirs", "pb"}};
    EXPECT_EQ(a->call("vault_lock"), ok(nullptr));
    EXPECT_FALSE(unlocks(*a, kNewMaster));
    ASSERT_TRUE(unlocks(*a, kMasterPassword));
    EXPECT_EQ(a->view(), expected);
    EXPECT_EQ(remote_rows_not_opening(account_id, kMasterPassword), 0u);
    EXPECT_EQ(b->sync()["errors"], 0);
    fresh_device_reads("ana@example.com", kMasterPassword, expected);
}

}  // namespace
}  // namespace tolvarium::testing
