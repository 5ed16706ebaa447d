// Two programs on one machine: only one can hold the extension service's address, and the one
// that cannot says so (who holds it, and where) instead of running without it in silence. The
// program that holds the address answers its status route as before.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "helpers/temp_dir.hpp"
#include "helpers/testhost_process.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

TEST(SecondProgram, TheProgramWithoutTheExtensionServiceSaysAnotherTolvariumHoldsIt) {
    TempDir first_data;
    TempDir second_data;
    TestHostProcess first(first_data.path().string());
    ASSERT_TRUE(first.ready()) << first.ready_line();
    // The first holds the address once its service has bound (or another Tolvarium on this
    // machine already did): either way a Tolvarium answers there.
    httplib::Client bridge("127.0.0.1", 49153);
    bridge.set_connection_timeout(1);
    json status;
    for (int attempt = 0; attempt < 100 && status.is_null(); ++attempt) {
        if (auto reply = bridge.Get("/api/status"); reply && reply->status == 200) status = json::parse(reply->body);
        else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(status.value("app", ""), "Tolvarium") << status.dump();
    EXPECT_EQ(status.value("version", ""), "1.0.6");

    TestHostProcess second(second_data.path().string());
    ASSERT_TRUE(second.ready()) << second.ready_line();
    json answer;
    for (int attempt = 0; attempt < 100; ++attempt) {
        answer = second.call("get_extension_service_status");
        if (!answer.value("ok", false) || answer["value"].value("state", "") != "starting") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(answer.value("ok", false)) << answer.dump();
    EXPECT_EQ(answer["value"]["state"], "held_by_tolvarium") << answer.dump();
    EXPECT_EQ(answer["value"]["address"], "127.0.0.1:49153");

    // The status route of the program that holds it is as it was.
    auto again = bridge.Get("/api/status");
    ASSERT_TRUE(again);
    EXPECT_EQ(json::parse(again->body), status);
}

}  // namespace
}  // namespace tolvarium::testing
