// The service that cannot bind its address says who holds it: another Tolvarium (told by its
// status route) or another program; the one that binds says it serves.

#include "browser_ext/ext_service_status.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <stop_token>
#include <thread>

#include "ext_server_fixture.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

class ExtServiceStatusTest : public ExtServerTest {};

TEST_F(ExtServiceStatusTest, ThePortsHolderIsNamedAndAFreePortIsServed) {
    // Held by the fixture's own service, a Tolvarium.
    browser_ext_server_task(shared, {port});
    auto status = extension_service_status();
    EXPECT_EQ(status.state, ExtServiceState::HeldByTolvarium);
    EXPECT_EQ(status.address, "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(to_json(status)["state"], "held_by_tolvarium");

    // Held by another program, which answers the same path as something else.
    httplib::Server other;
    other.Get("/api/status", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"app":"Otro","locked":false})", "application/json");
    });
    const int other_port = other.bind_to_any_port("127.0.0.1");
    std::thread other_serving([&] { other.listen_after_bind(); });
    while (!other.is_running()) std::this_thread::sleep_for(5ms);
    browser_ext_server_task(shared, {static_cast<std::uint16_t>(other_port)});
    EXPECT_EQ(extension_service_status().state, ExtServiceState::HeldByOther);
    other.stop();
    other_serving.join();

    // Free: served until stopped, at the address it bound.
    std::stop_source stop;
    std::thread serving_free([&] { browser_ext_server_task(shared, {0}, stop.get_token()); });
    for (int i = 0; i < 200 && extension_service_status().state != ExtServiceState::Serving; ++i) std::this_thread::sleep_for(5ms);
    status = extension_service_status();
    EXPECT_EQ(status.state, ExtServiceState::Serving) << to_json(status).dump();
    const int bound = std::atoi(status.address.c_str() + status.address.rfind(':') + 1);
    EXPECT_GT(bound, 0) << status.address;
    EXPECT_TRUE(port_held_by_tolvarium(static_cast<std::uint16_t>(bound)));
    stop.request_stop();
    serving_free.join();
}

}  // namespace
}  // namespace tolvarium::testing
