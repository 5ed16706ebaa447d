#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ext_server_fixture.hpp"
#include "helpers/slow_clients.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono_literals;
using testing::ExtServerTest;
using testing::SlowClients;

// Clients that hold a connection without finishing a request must not stop the service: each
// holds only a thread of its own, for a bounded time, and an endless header is cut off.
TEST_F(ExtServerTest, StatusAnswersWhileSilentSlowAndEndlessConnectionsAreOpen) {
    SlowClients clients(port);
    // Headers trickled a byte a second keep a connection busy for as long as they go on.
    clients.open_trickling(8, "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ", 1s);
    ASSERT_EQ(clients.open_silent(50), 50);
    clients.open_endless_headers();

    for (int round = 0; round < 3; ++round) {
        const auto status = get("/api/status");
        ASSERT_EQ(status.status, 200) << "round " << round;
        EXPECT_EQ(nlohmann::json::parse(status.body).at("locked"), true);
    }
    std::size_t sent = 0;
    EXPECT_TRUE(clients.endless_cut_off(&sent)) << sent << " bytes of header lines went in without end";
    // Silent connections are let go after the keep-alive time.
    EXPECT_GE(clients.wait_closed_by_server(30s, 50), 50);
}

}  // namespace
}  // namespace tolvarium
