#include "platform/gtk/web_process_environment.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "helpers/temp_dir.hpp"

namespace tolvarium::gtk {
namespace {

using testing::ScopedEnv;

std::string launched_value(GAppLaunchContext* context, const char* name) {
    gchar** environment = g_app_launch_context_get_environment(context);
    const char* value = g_environ_getenv(environment, name);
    std::string text = value != nullptr ? value : "(unset)";
    g_strfreev(environment);
    return text;
}

// A variable the program set for its web processes does not reach the user's own programs; one the
// user set before the start is theirs and still does, and so does everything else.
TEST(WebProcessEnvironment, ProgramsOpenedForTheUserGetOnlyTheUsersOwnVariables) {
    ScopedEnv ours("TOLVARIUM_TEST_WEB_ONLY", std::nullopt);
    ScopedEnv theirs("TOLVARIUM_TEST_USER_CHOICE", std::string("mine"));
    ScopedEnv other("TOLVARIUM_TEST_OTHER", std::string("kept"));
    set_for_web_processes("TOLVARIUM_TEST_WEB_ONLY", "web");
    set_for_web_processes("TOLVARIUM_TEST_USER_CHOICE", "web");

    EXPECT_STREQ(std::getenv("TOLVARIUM_TEST_WEB_ONLY"), "web");
    EXPECT_STREQ(std::getenv("TOLVARIUM_TEST_USER_CHOICE"), "mine");
    GObjectPtr<GAppLaunchContext> context = user_program_launch_context();
    EXPECT_EQ(launched_value(context.get(), "TOLVARIUM_TEST_WEB_ONLY"), "(unset)");
    EXPECT_EQ(launched_value(context.get(), "TOLVARIUM_TEST_USER_CHOICE"), "mine");
    EXPECT_EQ(launched_value(context.get(), "TOLVARIUM_TEST_OTHER"), "kept");
}

}  // namespace
}  // namespace tolvarium::gtk
