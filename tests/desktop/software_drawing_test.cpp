#include "platform/gtk/software_drawing.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "helpers/temp_dir.hpp"

namespace tolvarium::gtk {
namespace {

using testing::ScopedEnv;

std::string value_of(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "(unset)";
}

struct DrawingCase {
    WebKitHardwareAccelerationPolicy policy;
    std::optional<std::string> gl_before;
    std::string gl_after;
    std::string dmabuf_after;
};

// Only drawing without the GPU leaves GL out; under the other policies the renderer carries the
// composited frames, and a value someone set is theirs under every policy.
TEST(SoftwareDrawing, GlIsLeftOutOnlyWhenTheViewsDrawWithoutTheGpu) {
    const DrawingCase cases[] = {
        {WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, std::nullopt, "disable", "1"},
        {WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS, std::nullopt, "(unset)", "(unset)"},
        {WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND, std::nullopt, "(unset)", "(unset)"},
        {WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, std::string("gles"), "gles", "1"},
    };
    for (const auto& c : cases) {
        ScopedEnv gl(kGdkGlVariable, c.gl_before);
        ScopedEnv dmabuf(kDmabufRendererVariable, std::nullopt);
        choose_drawing_setup(c.policy);
        EXPECT_EQ(value_of(kGdkGlVariable), c.gl_after) << c.policy;
        EXPECT_EQ(value_of(kDmabufRendererVariable), c.dmabuf_after) << c.policy;
    }
}

}  // namespace
}  // namespace tolvarium::gtk
