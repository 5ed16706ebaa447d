#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/config/permission_grants.hpp"

namespace tolvarium {
namespace {

TEST(PermissionGrants, WhatEachWindowMayCall) {
    struct Case {
        const char* window;
        const char* operation;
        bool allowed;
    };
    const Case cases[] = {
        // What the front end itself uses.
        {"main", "plugin:app|version", true},
        {"main", "plugin:event|listen", true},
        {"main", "plugin:event|unlisten", true},
        {"main", "plugin:updater|check", true},
        {"main", "plugin:updater|download_and_install", true},
        {"main", "plugin:process|restart", true},
        {"main", "plugin:dialog|message", true},
        {"main", "plugin:dialog|open", true},
        {"main", "plugin:notification|is_permission_granted", true},
        {"main", "plugin:notification|request_permission", true},
        {"main", "plugin:notification|notify", true},
        {"main", "plugin:shell|open", true},
        {"quickaccess", "plugin:window|hide", true},
        {"quickaccess", "plugin:window|start_dragging", true},
        // Refused on purpose.
        {"quickaccess", "plugin:window|internal_toggle_maximize", false},
        {"quickaccess", "plugin:app|version", false},
        {"quickaccess", "plugin:event|listen", false},
        {"quickaccess", "plugin:shell|open", false},
        {"main", "plugin:window|hide", false},
        {"main", "plugin:window|start_dragging", false},
        {"main", "plugin:window|set_focus", false},
        {"main", "plugin:updater|install", false},
        {"main", "plugin:dialog|save", false},
        {"main", "plugin:process|exit", false},
        {"main", "plugin:global-shortcut|register", false},
        {"main", "plugin:clipboard-manager|write_text", false},
        // Names that only look alike.
        {"main", "plugin:app|Version", false},
        {"main", "plugin:app|version ", false},
        {"main", "plugin:", false},
        {"Main", "plugin:app|version", false},
        {"main2", "plugin:app|version", false},
        {"", "plugin:app|version", false},
        {"quickaccess-2", "plugin:window|hide", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_operation_permitted(c.window, c.operation), c.allowed) << c.window << " " << c.operation;
    }
}

TEST(PermissionGrants, ProgramCommandsWorkFromEveryWindow) {
    for (const char* window : {"main", "quickaccess", "anything"}) {
        for (const char* command : {"vault_is_locked", "get_entries", "get_password", "clear_clipboard", ""}) {
            EXPECT_TRUE(is_operation_permitted(window, command)) << window << " " << command;
        }
    }
}

TEST(PermissionGrants, ARemotePageGetsNoFrameworkOperation) {
    EXPECT_FALSE(is_operation_permitted("main", "plugin:app|version", CallerOrigin::Remote));
    EXPECT_FALSE(is_operation_permitted("quickaccess", "plugin:window|hide", CallerOrigin::Remote));
    EXPECT_TRUE(is_operation_permitted("main", "plugin:app|version", CallerOrigin::Local));
}

TEST(PermissionGrants, TheTableHoldsTheGrantedSetPerPlugin) {
    std::map<std::string, std::map<std::string, int>> per_window;  // window → plugin → count
    std::set<std::string> names;
    for (const auto& [operation, grants] : grant_table()) {
        ASSERT_TRUE(names.insert(operation).second) << "duplicate " << operation;
        ASSERT_TRUE(operation.starts_with("plugin:")) << operation;
        auto bar = operation.find('|');
        ASSERT_NE(bar, std::string::npos) << operation;
        std::string plugin = operation.substr(7, bar - 7);
        for (const Grant& grant : grants) {
            EXPECT_EQ(grant.context, CallerOrigin::Local);
            EXPECT_TRUE(grant.webviews.empty());
            ASSERT_EQ(grant.windows.size(), 1u) << operation;
            per_window[grant.windows[0]][plugin]++;
        }
    }
    const std::map<std::string, int> main_counts = {
        {"app", 7},       {"dialog", 2}, {"event", 4},  {"image", 5},   {"menu", 22},
        {"notification", 16}, {"path", 8}, {"process", 1}, {"resources", 1}, {"shell", 1},
        {"tray", 11},     {"updater", 3}, {"webview", 4}, {"window", 26},
    };
    EXPECT_EQ(per_window["main"], main_counts);
    EXPECT_EQ(per_window["quickaccess"], (std::map<std::string, int>{{"window", 2}}));
    int total = 0;
    for (const auto& [plugin, n] : per_window["main"]) total += n;
    EXPECT_EQ(total, 111);
}

TEST(PermissionGrants, RefusalTextNamesTheOperationAndWindow) {
    EXPECT_EQ(refused_operation_text("quickaccess", "plugin:app|version"),
              "plugin:app|version not allowed on window \"quickaccess\"");
}

TEST(GlobMatch, MatchesWholeLabels) {
    struct Case {
        const char* pattern;
        const char* text;
        bool match;
    };
    const Case cases[] = {
        {"main", "main", true},      {"main", "mainx", false},   {"main", "mai", false},
        {"*", "", true},             {"*", "quickaccess", true}, {"quick*", "quickaccess", true},
        {"quick*", "quick", true},   {"*access", "quickaccess", true}, {"q*k*s", "quickaccess", true},
        {"q*z", "quickaccess", false}, {"m?in", "main", true},   {"m?in", "min", false},
        {"", "", true},              {"", "main", false},        {"**", "x", true},
    };
    for (const Case& c : cases) EXPECT_EQ(glob_matches(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

}  // namespace
}  // namespace tolvarium
