// Master-password changes of an account with several devices, each a testhost with its own data
// folder against one set of stand-ins: a change killed at any step, a device still unlocked with
// the old key, a remote edit stamped ahead of the changing device's clock, and a change whose first
// pass cannot pull. Afterwards one password opens every device and every entry reads under it.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

    // The passwords the entry titled `title` on `device` keeps in its history.
    std::vector<std::string> history_of(TestHostDevice& device, const std::string& title) {
        const std::int64_t id = device.id_of(title);
        std::vector<std::string> kept;
        for (const json& item : device.value_of("get_password_history", {{"id", id}})) {
            kept.push_back(device.value_of("get_history_password", {{"historyId", item["id"]}, {"entryId", id}}));
        }
        return kept;
    }

    std::size_t live_rows_of(const std::string& user_id) {
        std::size_t live = 0;
        for (const json& row : remote_rows()) live += row["user_id"] == user_id && !row["is_deleted"].get<bool>();
        return live;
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

// A killed at each step of its change while B, another device of the account, edits, adds and
// syncs before A starts again: afterwards one password opens A, B and a fresh device, every entry
// and every edit reads under it, and there is one remote row per entry.
TEST_F(KeyChangeAcrossDevices, AChangeKilledAtAnyStepLeavesOnePasswordThatOpensEveryDeviceAndEveryEntry) {
    const KillPoint points[] = {
        // A device in step: the pass before the change reads the account's stamp and lists nothing.
        {"during the pass before the change", "GET", "/rest/v1/account_revisions", 503, false, kMasterPassword},
        {"before the account's new key is published", "POST", "/rest/v1/rpc/publish_vault_key_check", 503, false,
         kMasterPassword},
        {"new key published, its reply lost", "POST", "/rest/v1/rpc/publish_vault_key_check", std::nullopt, false,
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
        auto other = start_device(std::string("b-") + std::to_string(&point - points), false);
        device->sign_in(email);
        View expected;
        for (int i = 0; i < 6; ++i) {
            const std::string title = "e" + std::to_string(i);
            device->add(title, "pw" + std::to_string(i));
            expected[title] = "pw" + std::to_string(i);
        }
        device->sync();
        other->sign_in(email);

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

        // B goes on while A is down: an edit, a new entry, a pass; told to, it opens with the one
        // password that now opens the account and syncs again.
        other->edit("e1", "edited on b");
        other->add("from b", "pb");
        // Refused while the account is at a key B does not hold yet; it writes nothing then.
        other->call("trigger_sync");
        expected["e1"] = "edited on b";
        expected["from b"] = "pb";
        EXPECT_EQ(other->call("vault_lock"), ok(nullptr));
        ASSERT_TRUE(unlocks(*other, point.opens)) << "b";
        other->sync();

        device->host.restart();
        ASSERT_TRUE(device->ready()) << device->host.ready_line();
        const std::string wrong = std::string(point.opens) == kNewMaster ? kMasterPassword : kNewMaster;
        EXPECT_FALSE(unlocks(*device, wrong)) << "the other password must not open this device";
        ASSERT_TRUE(unlocks(*device, point.opens)) << answer.dump();
        device->sync();
        other->sync();
        EXPECT_EQ(device->view(), expected);
        EXPECT_EQ(other->view(), expected);
        EXPECT_EQ(remote_rows_not_opening(user_id, point.opens), 0u);
        EXPECT_EQ(live_rows_of(user_id), expected.size()) << "one remote row per entry";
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

// A change cut off after publishing its key, before the account password reached the backend:
// the backend still takes the old password. A device signing in with it is told the password
// changed and opens nothing under the old key; given the new one, it finishes the account's half,
// reads every entry, and from then on only the new password signs in.
TEST_F(KeyChangeAcrossDevices, ASignInWithTheOldPasswordDuringACutOffChangeAsksForTheNewOne) {
    auto a = start_device("a");
    a->add("e", "pw");
    a->add("f", "pf");
    a->sync();
    const int fault = standins->add_fault({.method = "PUT", .path = "/auth/v1/user", .status = 503,
                                           .delay = std::chrono::milliseconds(1500), .times = 1});
    std::thread changing([&] { (void)change(*a); });
    ASSERT_TRUE(eventually([&] { return !standins->requests_to("PUT", "/auth/v1/user").empty(); }));
    a->host.kill_hard();
    changing.join();
    standins->remove_fault(fault);
    ASSERT_FALSE(access_token("ana@example.com", kMasterPassword).empty()) << "the backend still takes the old password";

    auto fresh = start_device("fresh", false);
    EXPECT_EQ(fresh->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}),
              failed("La contraseña maestra se cambió en otro dispositivo: inicia sesión con la nueva contraseña maestra"));
    ASSERT_EQ(fresh->call("cloud_login", {{"email", "ana@example.com"}, {"password", kNewMaster}}), ok(nullptr));
    fresh->sync();
    const View expected = {{"e", "pw"}, {"f", "pf"}};
    EXPECT_EQ(fresh->view(), expected);

    a->host.restart();
    ASSERT_TRUE(a->ready()) << a->host.ready_line();
    EXPECT_FALSE(unlocks(*a, kMasterPassword));
    ASSERT_TRUE(unlocks(*a, kNewMaster));
    a->sync();
    EXPECT_EQ(a->view(), expected);
    EXPECT_EQ(remote_rows_not_opening(account_id, kNewMaster), 0u);
    fresh_device_reads("ana@example.com", kNewMaster, expected);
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

// The pass after A's change could not write its rows, so a re-keying pass is still to come; then a
// row arrives sealed under the old key with a later edit (B's pass had read the account's key just
// before A published the new one). A's re-keying pass opens it through the key chain and keeps
// the later edit instead of overwriting it with its own copy.
TEST_F(KeyChangeAcrossDevices, AReKeyingPassOpensARowUnderTheOldKeyAndKeepsItsLaterEdit) {
    auto a = start_device("a");
    a->add("x", "px");
    a->add("y", "py");
    a->sync();

    standins::FaultSpec writes;
    writes.method = "PATCH";
    writes.path = "/rest/v1/vault_entries";
    writes.status = 503;
    const int fault = standins->add_fault(writes);
    ASSERT_EQ(change(*a), ok(nullptr));
    standins->remove_fault(fault);

    const SecretKey old_key = key_of(kMasterPassword);
    const auto later = std::chrono::system_clock::now() + std::chrono::minutes(1);
    patch_remote_row(access_token("ana@example.com", kNewMaster), cloud_id_of(*a, "y"),
                     {{"title_enc", encrypt_field("y", old_key).value()},
                      {"password_enc", encrypt_field("edited on b", old_key).value()},
                      {"client_updated_at", format_rfc3339_utc(later)}});

    a->sync();
    const View expected = {{"x", "px"}, {"y", "edited on b"}};
    EXPECT_EQ(a->view(), expected);
    EXPECT_EQ(remote_rows_not_opening(account_id, kNewMaster), 0u);
    EXPECT_EQ(live_rows_of(account_id), expected.size());
    fresh_device_reads("ana@example.com", kNewMaster, expected);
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

// Two devices change the master password at once, the first one's requests held at each step while
// the second's change runs whole: exactly one answers success, the other an error, and it changed
// nothing; afterwards the winner's password opens both devices and a fresh one with every entry.
TEST_F(KeyChangeAcrossDevices, OfTwoChangesAtOnceExactlyOneWinsAndTheOtherChangesNothing) {
    struct Held {
        const char* name;
        const char* method;
        const char* path;
    };
    const Held points[] = {
        {"the pass before its change", "GET", "/rest/v1/vault_entries"},
        {"the publication of its key", "POST", "/rest/v1/rpc/publish_vault_key_check"},
        {"its account password", "PUT", "/auth/v1/user"},
    };
    const std::string password_of_a = "the password a chose";
    const std::string password_of_b = "the password b chose";
    for (const Held& point : points) {
        SCOPED_TRACE(point.name);
        const std::string email = "race" + std::to_string(&point - points) + "@example.com";
        const std::string user_id = create_account(email);
        auto a = start_device(std::string("a-") + std::to_string(&point - points), false);
        auto b = start_device(std::string("b-") + std::to_string(&point - points), false);
        a->sign_in(email);
        b->sign_in(email);
        a->add("from a", "pa");
        a->sync();
        b->add("from b", "pb");
        b->sync();
        a->sync();

        standins->clear_requests();
        standins::FaultSpec held;
        held.method = point.method;
        held.path = point.path;
        held.delay = std::chrono::milliseconds(8000);
        held.times = 1;
        const int fault = standins->add_fault(held);
        json answer_a;
        std::thread changing([&] { answer_a = change(*a, kMasterPassword, password_of_a); });
        ASSERT_TRUE(eventually([&] { return !standins->requests_to(point.method, point.path).empty(); }));
        const json answer_b = change(*b, kMasterPassword, password_of_b);
        changing.join();
        standins->remove_fault(fault);

        const bool a_won = answer_a == ok(nullptr);
        const bool b_won = answer_b == ok(nullptr);
        EXPECT_NE(a_won, b_won) << "a: " << answer_a.dump() << ", b: " << answer_b.dump();
        const std::string& winner = a_won ? password_of_a : password_of_b;
        const std::string& loser = a_won ? password_of_b : password_of_a;
        const json& lost = a_won ? answer_b : answer_a;
        EXPECT_FALSE(lost.value("ok", true)) << lost.dump();

        const View expected = {{"from a", "pa"}, {"from b", "pb"}};
        for (TestHostDevice* d : {a.get(), b.get()}) {
            EXPECT_EQ(d->call("vault_lock"), ok(nullptr));
            EXPECT_FALSE(unlocks(*d, loser)) << d->name << " opens with the losing password";
            EXPECT_TRUE(unlocks(*d, winner)) << d->name;
        }
        a->sync();
        b->sync();
        a->sync();
        EXPECT_EQ(a->view(), expected);
        EXPECT_EQ(b->view(), expected);
        EXPECT_EQ(remote_rows_not_opening(user_id, winner), 0u);
        EXPECT_EQ(live_rows_of(user_id), expected.size());
        fresh_device_reads(email, winner, expected);
        if (HasFailure()) break;
    }
}

// A, B and C on one account, C offline during the change with edits and new entries of its own,
// B editing after it: both told to unlock with the new password, and doing so directly (the old
// one never typed again, however long after the change), keep everything, and so does a fresh
// device. Where C's offline edit and B's later one meet, B's wins and C's password stays in the
// entry's history.
TEST_F(KeyChangeAcrossDevices, StaleDevicesUnlockedWithTheNewPasswordDirectlyKeepEveryEditAndEntry) {
    auto a = start_device("a");
    auto b = start_device("b");
    auto c = start_device("c");
    a->add("shared", "s0");
    a->add("for c", "c0");
    a->add("both", "x0");
    a->sync();
    b->sync();
    c->sync();
    // C offline from here: what it does stays on it.
    c->edit("for c", "edited on c offline");
    c->add("new on c", "pc");
    c->edit("both", "edited on c first");

    ASSERT_EQ(change(*a), ok(nullptr));
    b->edit("shared", "edited on b after the change");
    b->add("new on b", "pb");
    b->edit("both", "edited on b later");
    EXPECT_EQ(b->call("trigger_sync"),
              failed("La contraseña maestra se cambió en otro dispositivo: desbloquea con la nueva contraseña maestra"));

    for (TestHostDevice* d : {b.get(), c.get()}) {
        EXPECT_EQ(d->call("vault_lock"), ok(nullptr));
        EXPECT_TRUE(unlocks(*d, kNewMaster)) << d->name;
    }
    for (TestHostDevice* d : {b.get(), c.get(), a.get(), b.get(), c.get()}) d->sync();
    const View expected = {{"shared", "edited on b after the change"},
                           {"for c", "edited on c offline"},
                           {"new on c", "pc"},
                           {"new on b", "pb"},
                           {"both", "edited on b later"}};
    EXPECT_EQ(a->view(), expected);
    EXPECT_EQ(b->view(), expected);
    EXPECT_EQ(c->view(), expected);
    const std::vector<std::string> history = history_of(*c, "both");
    EXPECT_NE(std::find(history.begin(), history.end(), "edited on c first"), history.end())
        << "C's losing edit is kept in its history";
    EXPECT_EQ(remote_rows_not_opening(account_id, kNewMaster), 0u);
    EXPECT_EQ(live_rows_of(account_id), expected.size());
    fresh_device_reads("ana@example.com", kNewMaster, expected);
}

// An idle device whose pass runs every two seconds tells of a change made elsewhere within two
// periods: the publication of the new key moves the account's revision stamp.
TEST_F(KeyChangeAcrossDevices, AnIdleDeviceShowsTheChangeWithinTwoPeriods) {
    ScopedEnv period{"TOLVARIUM_TEST_SYNC_PERIOD_MS", "2000"};
    auto a = start_device("a");
    auto b = start_device("b");
    a->add("x", "1");
    a->sync();
    b->sync();
    // B idle: its passes have nothing to do.
    ASSERT_TRUE(eventually([&] { return b->value_of("get_sync_status")["state"] == "Ok"; }));

    // A's own uploads after the change do not get through (as for a change cut off right after
    // publishing its key): only the publication itself can tell B.
    for (const char* method : {"PATCH", "POST", "DELETE"}) {
        standins::FaultSpec writes;
        writes.method = method;
        writes.path = "/rest/v1/vault_entries";
        writes.status = 503;
        standins->add_fault(writes);
    }
    ASSERT_EQ(change(*a), ok(nullptr));
    const json expected = "La contraseña maestra se cambió en otro dispositivo: desbloquea con la nueva contraseña maestra";
    json status;
    EXPECT_TRUE(eventually([&] { return (status = b->value_of("get_sync_status"))["error"] == expected; },
                           std::chrono::milliseconds(4000)))
        << status.dump();
    EXPECT_EQ(status["state"], "Error");
    // It keeps working locally.
    b->add("y", "2");
    EXPECT_NE(b->id_of("y"), 0);
}

}  // namespace
}  // namespace tolvarium::testing
