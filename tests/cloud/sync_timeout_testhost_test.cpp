// The testhost with a shortened backend time-out: a listing held back past it fails the pass as
// a network failure, and the status says Error (not Syncing) until a clean pass says Ok.

#include <gtest/gtest.h>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

class HeldBackThroughTestHost : public AccountThroughTestHost {
protected:
    // Set before the base fixture starts the testhost, which reads it once at start.
    ScopedEnv timeout{"TOLVARIUM_TEST_BACKEND_TIMEOUT_MS", "1000"};
};

TEST_F(HeldBackThroughTestHost, AListingHeldBackPastTheTimeOutFailsThePassAndTheStatusSaysError) {
    ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    standins::FaultSpec held_back;
    held_back.method = "GET";
    held_back.path = "/rest/v1/vault_entries";
    held_back.delay = std::chrono::milliseconds(4000);
    held_back.times = 1;
    standins->add_fault(held_back);

    const json failed_pass = host->call("trigger_sync");
    ASSERT_FALSE(failed_pass.value("ok", true)) << failed_pass.dump();
    const std::string text = failed_pass["error"];
    EXPECT_TRUE(text.starts_with("Sin conexión: ")) << text;
    const json status = host->call("get_sync_status")["value"];
    EXPECT_EQ(status["state"], "Error");
    EXPECT_EQ(status["error"], text);

    const json clean = host->call("trigger_sync");
    EXPECT_TRUE(clean.value("ok", false)) << clean.dump();
    EXPECT_EQ(host->call("get_sync_status")["value"]["state"], "Ok");
}

}  // namespace
}  // namespace tolvarium::testing
