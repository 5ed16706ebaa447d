// Signing out on one device ends that device's session only: the account's other devices keep
// theirs, renew their tokens and go on synchronising.

#include <gtest/gtest.h>

#include <thread>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(DevicesOfOneAccount, SigningOutOnOneDeviceLeavesTheOthersSignedIn) {
    // Every token needs renewing before its next use.
    standins->set_token_lifetime(1s);
    auto laptop = start_device("laptop");
    auto phone = start_device("phone");
    ASSERT_TRUE(laptop->ready() && phone->ready());

    EXPECT_EQ(laptop->call("cloud_logout"), ok(nullptr));
    std::this_thread::sleep_for(1500ms);  // the phone's token has expired

    phone->add("Banco", "p4ss-Banco");
    phone->sync();
    EXPECT_EQ(phone->call("vault_get_stored_session_info"), ok("ana@example.com"));
    EXPECT_EQ(remote_rows().size(), 1u);
    EXPECT_EQ(laptop->call("vault_get_stored_session_info"), ok(nullptr));
}

}  // namespace
}  // namespace tolvarium::testing
