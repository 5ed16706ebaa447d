#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

#include "platform/accelerator.hpp"
#include "platform/gtk/gtk_services.hpp"

namespace tolvarium::gtk {
namespace {

std::string keybinder_text_of(std::string_view text) {
    auto parsed = parse_accelerator(text);
    return parsed ? keybinder_text(*parsed) : "refused: " + parsed.error();
}

TEST(KeybinderText, SpellsKeysByTheirKeySymbolNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Ctrl+Shift+Space", "<Ctrl><Shift>space"}, {"Alt+ArrowUp", "<Alt>Up"},
        {"Ctrl+PageDown", "<Ctrl>Page_Down"},       {"Ctrl+Backspace", "<Ctrl>BackSpace"},
        {"Ctrl+Enter", "<Ctrl>Return"},             {"Ctrl+Plus", "<Ctrl>plus"},
        {"Ctrl+/", "<Ctrl>slash"},                  {"Ctrl+Alt+K", "<Ctrl><Alt>k"},
        {"Ctrl+1", "<Ctrl>1"},                      {"Shift+F5", "<Shift>F5"},
        {"Super+Home", "<Super>Home"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(keybinder_text_of(text), expected) << text;
}

// Every text the settings' shortcut recorder writes reaches the system as a key it knows, with
// the modifiers it was recorded with.
TEST(KeybinderText, EveryRecordedShortcutNamesAKnownKey) {
    const char* source = std::getenv("TOLVARIUM_SOURCE_DIR");
    std::ifstream file(std::filesystem::path(source ? source : ".") / "tests" / "fixtures" / "recorded_shortcuts.json");
    ASSERT_TRUE(file) << "TOLVARIUM_SOURCE_DIR must name the source tree";
    for (const auto& row : nlohmann::json::parse(file)) {
        const std::string text = row.at("text");
        const std::string spelled = keybinder_text_of(text);
        const std::string key = spelled.substr(spelled.rfind('>') + 1);
        EXPECT_NE(gdk_keyval_from_name(key.c_str()), static_cast<guint>(GDK_KEY_VoidSymbol)) << text << " -> " << spelled;
        EXPECT_EQ(spelled.find("<Ctrl>") != std::string::npos, row.at("ctrl").get<bool>()) << text;
        EXPECT_EQ(spelled.find("<Shift>") != std::string::npos, row.at("shift").get<bool>()) << text;
        EXPECT_EQ(spelled.find("<Alt>") != std::string::npos, row.at("alt").get<bool>()) << text;
    }
}

}  // namespace
}  // namespace tolvarium::gtk
