// Signing out on one device ends that device's session only: the account's other devices keep
// theirs, renew their tokens and go on synchronising.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(DevicesOfOneAccount, SigningOutOnOneDeviceLeavesTheOthersSignedIn) {
    auto laptop = start_device("laptop");
    standins->set_token_lifetime(2s);  // the phone's session must soon be renewed
    auto phone = start_device("phone");
    standins->set_token_lifetime(3600s);
    ASSERT_TRUE(laptop->ready() && phone->ready());

    EXPECT_EQ(laptop->call("cloud_logout"), ok(nullptr));
    std::this_thread::sleep_for(2500ms);  // the phone's token has expired

    phone->add("Banco", "p4ss-Banco");
    phone->sync();
    EXPECT_EQ(phone->call("vault_get_stored_session_info"), ok("ana@example.com"));
    EXPECT_EQ(remote_rows().size(), 1u);
    EXPECT_EQ(laptop->call("vault_get_stored_session_info"), ok(nullptr));
}

// A sign-out whose request is slow, and a sign-in to the same account that finishes while it
// waits: the device ends signed in, as the user last asked.
TEST_F(DevicesOfOneAccount, ASlowSignOutDoesNotUndoASignInThatFinishedMeanwhile) {
    auto laptop = start_device("laptop");
    ASSERT_TRUE(laptop->ready());
    standins::FaultSpec slow;
    slow.method = "POST";
    slow.path = "/auth/v1/logout";
    slow.delay = 4s;
    slow.times = 1;
    standins->add_fault(slow);

    auto signing_out = std::async(std::launch::async, [&] { return laptop->call("cloud_logout"); });
    ASSERT_TRUE(eventually([&] { return !standins->requests_to("POST", "/auth/v1/logout").empty(); }));
    EXPECT_EQ(laptop->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    EXPECT_EQ(signing_out.get(), ok(nullptr));

    EXPECT_EQ(laptop->call("vault_get_stored_session_info"), ok("ana@example.com"));
    EXPECT_EQ(laptop->call("vault_is_locked"), ok(false));
    laptop->add("Banco", "p4ss-Banco");
    laptop->sync();
    EXPECT_EQ(remote_rows().size(), 1u);
}

}  // namespace
}  // namespace tolvarium::testing
