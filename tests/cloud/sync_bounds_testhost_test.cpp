// The limits a sync pass keeps, through the testhost against the stand-ins: it belongs to one
// account even when two sign-ins run at once, it ends by its deadline when every request stalls
// (and a sign-in meanwhile still completes), and the entries it could not sync are in the status.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Remote rows per account id.
std::map<std::string, int> rows_per_account(const json& rows) {
    std::map<std::string, int> out;
    for (const json& row : rows) ++out[row["user_id"].get<std::string>()];
    return out;
}

class TwoAccountsOnOneDevice : public DevicesOfOneAccount {};

TEST_F(TwoAccountsOnOneDevice, TwoSignInsStartedTogetherKeepEachAccountsEntriesToItself) {
    const std::string bob_id = create_account("bob@example.com");
    auto device = start_device("d", false);
    ASSERT_TRUE(device->ready());
    device->sign_in("ana@example.com");
    device->add("ana-1", "a1");
    device->add("ana-2", "a2");
    device->sync();
    device->sign_in("bob@example.com");
    device->add("bob-1", "b1");
    device->sync();
    const std::map<std::string, int> expected_remote{{account_id, 2}, {bob_id, 1}};
    ASSERT_EQ(rows_per_account(remote_rows()), expected_remote);

    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto ana = std::async(std::launch::async, [&] {
            return device->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}});
        });
        auto bob = std::async(std::launch::async, [&] {
            return device->call("cloud_login", {{"email", "bob@example.com"}, {"password", kMasterPassword}});
        });
        EXPECT_EQ(ana.get(), ok(nullptr));
        EXPECT_EQ(bob.get(), ok(nullptr));
        EXPECT_EQ(rows_per_account(remote_rows()), expected_remote);
        EXPECT_EQ(count_rows(device->account_file(account_id), "SELECT count(*) FROM entries"), 2);
        EXPECT_EQ(count_rows(device->account_file(bob_id), "SELECT count(*) FROM entries"), 1);
    }
}

class StalledBackend : public DevicesOfOneAccount {
protected:
    // Set before the devices start; each reads it once at start. A pass may take ten of them.
    ScopedEnv timeout{"TOLVARIUM_TEST_BACKEND_TIMEOUT_MS", "500"};
};

TEST_F(StalledBackend, APassEndsByItsDeadlineWithErrorAndASignInMeanwhileCompletes) {
    auto device = start_device("d");
    ASSERT_TRUE(device->ready());
    for (int i = 0; i < 30; ++i) device->add("e" + std::to_string(i), "p");
    device->sync();
    // Edited entries go up one request each (new ones go together, in one request).
    for (int i = 0; i < 30; ++i) device->edit("e" + std::to_string(i), "q");

    // Every upload is held back past the client's time-out; the listing still answers.
    standins::FaultSpec stalled;
    stalled.path = "/rest/v1/vault_entries";
    stalled.method = "PATCH";
    stalled.delay = std::chrono::milliseconds(1500);
    standins->add_fault(stalled);

    const auto started = Clock::now();
    auto pass = std::async(std::launch::async, [&] { return device->call("trigger_sync"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const json signed_in = device->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}});
    const auto sign_in_done = Clock::now() - started;
    const json ended = pass.get();
    const auto pass_done = Clock::now() - started;

    EXPECT_EQ(signed_in, ok(nullptr));
    EXPECT_FALSE(ended.value("ok", true)) << ended.dump();
    EXPECT_EQ(ended.value("error", ""), "La sincronización superó su tiempo límite");
    // 30 uploads at 500 ms each would take 15 s; the pass may take 5 s and one request more.
    EXPECT_LT(pass_done, std::chrono::seconds(9));
    EXPECT_LT(sign_in_done, std::chrono::seconds(9));
    const json status = device->value_of("get_sync_status");
    EXPECT_EQ(status["state"], "Error") << status;

    // With the backend answering again, every entry reaches it once.
    standins->clear_faults();
    device->sync();
    EXPECT_EQ(remote_rows().size(), 30u);
    EXPECT_EQ(device->value_of("get_sync_status")["state"], "Ok");
}

class UnreadableRow : public DevicesOfOneAccount {};

TEST_F(UnreadableRow, ARemoteRowThatDoesNotDecryptIsNamedInTheStatusAsOneEntryNotSynced) {
    auto device = start_device("d");
    ASSERT_TRUE(device->ready());
    device->add("kept", "pw");
    device->sync();
    ASSERT_TRUE(standins->insert_row(
        "vault_entries",
        {{"user_id", account_id}, {"title_enc", "bm90IGEgY2lwaGVydGV4dA=="}, {"username_enc", ""},
         {"password_enc", ""}, {"url_enc", ""}, {"notes_enc", ""}, {"category", "General"},
         {"client_updated_at", "2030-01-01T00:00:00+00:00"}, {"is_deleted", false}}));

    const json counts = device->sync();
    EXPECT_EQ(counts["errors"], 1) << counts;
    const json status = device->value_of("get_sync_status");
    EXPECT_EQ(status["state"], "Error") << status;
    EXPECT_EQ(status["error"], "1 entrada no se pudo sincronizar") << status;
    EXPECT_EQ(status["failed_entries"], 1) << status;
    EXPECT_TRUE(status["last_sync"].is_string()) << status;
    EXPECT_EQ(device->view(), (std::map<std::string, std::string>{{"kept", "pw"}}));
}

}  // namespace
}  // namespace tolvarium::testing
