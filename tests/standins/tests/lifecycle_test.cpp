// The stand-ins' own life: a test that starts them and is done before their server thread has
// begun to serve must still end.

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "standins/standins.hpp"

namespace tolvarium::standins::testing {
namespace {

TEST(StandInsLifecycle, StandInsStoppedAsSoonAsTheyStartStillStop) {
    // Each round races the destructor against the serving thread's first steps; a stop that
    // comes first must not leave that thread waiting for a connection no one will make.
    for (int round = 0; round < 10; ++round) {
        auto stopped = std::async(std::launch::async, [] {
            auto started = StandIns::start();
            return started.has_value();
        });
        ASSERT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "round " << round;
        ASSERT_TRUE(stopped.get()) << "round " << round;
    }
}

}  // namespace
}  // namespace tolvarium::standins::testing
