#include "platform/gtk/script_engine.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"

namespace tolvarium::gtk {
namespace {

using testing::ScopedEnv;

struct EngineCase {
    std::optional<std::string> before;
    std::string after;
};

// Unset, the web processes get the compilers off; a value someone set (to compare, or to turn
// them on again) is left as it is.
TEST(ScriptEngine, CompilersGoOffUnlessTheVariableIsAlreadySet) {
    const EngineCase cases[] = {
        {std::nullopt, "false"},
        {"true", "true"},
        {"false", "false"},
        {"1", "1"},
    };
    for (const auto& c : cases) {
        ScopedEnv env(kScriptCompilerVariable, c.before);
        choose_script_engine_for_web_processes();
        const char* now = std::getenv(kScriptCompilerVariable);
        EXPECT_EQ(now != nullptr ? std::string(now) : "(unset)", c.after) << (c.before ? *c.before : "unset");
    }
}

}  // namespace
}  // namespace tolvarium::gtk
