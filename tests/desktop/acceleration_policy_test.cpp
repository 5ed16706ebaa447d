#include "platform/gtk/acceleration_policy.hpp"

#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"

namespace tolvarium::gtk {
namespace {

using testing::ScopedEnv;

struct PolicyCase {
    std::optional<std::string> value;
    WebKitHardwareAccelerationPolicy expected;
};

// The default draws without the GPU; each named value is honoured, anything else (a typo, another
// case) falls back to the default instead of to the library's own choice.
TEST(AccelerationPolicy, VariableChoosesThePolicyAndAnythingElseMeansNever) {
    const PolicyCase cases[] = {
        {std::nullopt, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
        {"", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
        {"never", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
        {"always", WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS},
        {"on-demand", WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND},
        {"ALWAYS", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
        {"ondemand", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
        {"always ", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER},
    };
    for (const auto& c : cases) {
        ScopedEnv env(kAccelerationVariable, c.value);
        EXPECT_EQ(acceleration_policy_from_environment(), c.expected) << (c.value ? "\"" + *c.value + "\"" : "unset");
    }
}

}  // namespace
}  // namespace tolvarium::gtk
