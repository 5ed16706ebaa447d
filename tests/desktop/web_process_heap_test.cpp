#include "platform/gtk/web_process_heap.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"

namespace tolvarium::gtk {
namespace {

using testing::ScopedEnv;

// Unset, the web processes get the fixed threshold; a value someone set is left as it is, even
// the allocator's own default or zero.
TEST(WebProcessHeap, TrimThresholdIsFixedUnlessTheVariableIsAlreadySet) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "1048576"},
        {"131072", "131072"},
        {"0", "0"},
    };
    for (const auto& [before, after] : cases) {
        ScopedEnv env(kHeapTrimVariable, before);
        choose_heap_trim_for_web_processes();
        const char* now = std::getenv(kHeapTrimVariable);
        EXPECT_EQ(now != nullptr ? std::string(now) : "(unset)", after) << (before ? *before : "unset");
    }
}

}  // namespace
}  // namespace tolvarium::gtk
