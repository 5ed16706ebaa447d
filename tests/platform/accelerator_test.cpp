#include "platform/accelerator.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

struct ParseCase {
    const char* text;
    const char* canonical;  // nullptr: refused
    const char* error;      // the exact refusal text when refused
};

TEST(ParseAccelerator, AcceptsModifierAndKeyNamesAndRefusesMalformedTexts) {
    const ParseCase cases[] = {
        {"CommandOrControl+Shift+Space", "Control+Shift+Space", nullptr},
        {"CommandOrControl+Alt+K", "Control+Alt+K", nullptr},
        {"CommandOrControl+Shift+Q", "Control+Shift+Q", nullptr},
        {"ctrl+shift+space", "Control+Shift+Space", nullptr},
        {"Shift+Control+F5", "Control+Shift+F5", nullptr},
        {"Super+1", "Super+Digit1", nullptr},
        {"Option+Enter", "Alt+Enter", nullptr},
        {"Escape", "Escape", nullptr},
        {"CommandOrControl++Space", nullptr, "Found empty token while parsing hotkey: CommandOrControl++Space"},
        {"CommandOrControl+Shift+", nullptr, "Found empty token while parsing hotkey: CommandOrControl+Shift+"},
        {"+Space", nullptr, "Found empty token while parsing hotkey: +Space"},
        {"", nullptr, "Found empty token while parsing hotkey: "},
        {"CommandOrControl+Blorp", nullptr, "Unknown key name `Blorp` in hotkey: CommandOrControl+Blorp"},
        {"Control+Shift", nullptr, "Expected one key after the modifiers in hotkey: Control+Shift"},
        {"A+B", nullptr, "Expected one key after the modifiers in hotkey: A+B"},
        {"K+Control", nullptr, "Expected one key after the modifiers in hotkey: K+Control"},
        {"F25", nullptr, "Unknown key name `F25` in hotkey: F25"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_accelerator(c.text);
        if (c.canonical != nullptr) {
            ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
            EXPECT_EQ(parsed->text(), c.canonical) << c.text;
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed.error(), c.error) << c.text;
        }
    }
}

TEST(ParseAccelerator, SameCombinationWrittenDifferentlyIsEqual) {
    EXPECT_EQ(parse_accelerator("Ctrl+Shift+Space"), parse_accelerator("Shift+CommandOrControl+space"));
    EXPECT_NE(parse_accelerator("Ctrl+Shift+Space"), parse_accelerator("Ctrl+Alt+Space"));
}

}  // namespace
}  // namespace tolvarium
