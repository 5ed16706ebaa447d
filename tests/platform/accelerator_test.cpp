/*
 * Checks parse_accelerator against a table of accepted and refused texts, against different
 * spellings of one combination, and against the recorded shortcuts in a JSON fixture. The first
 * two need nothing but the parser; the last finds its file through TOLVARIUM_SOURCE_DIR.
 */
#include "platform/accelerator.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tolvarium {
namespace {

// Exactly one of canonical and error is set in each row, and canonical decides which branch checks
// it.
struct ParseCase {
    const char* text;
    const char* canonical;  // nullptr: refused
    const char* error;      // the exact refusal text when refused
};

TEST(ParseAccelerator, AcceptsModifierAndKeyNamesAndRefusesMalformedTexts) {
    // The accepted rows fix the canonical form: "Shift+Control+F5" comes back with Control first,
    // "Option" as Alt and "1" as Digit1. The refused rows fix the whole message, which quotes the
    // text as it was given.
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
            // An ASSERT, since reading the value of a refused parse would be undefined. The
            // message after it is evaluated only on failure, so error() is not touched when a
            // value is present.
            ASSERT_TRUE(parsed.has_value()) << c.text << ": " << parsed.error();
            EXPECT_EQ(parsed->text(), c.canonical) << c.text;
        } else {
            ASSERT_FALSE(parsed.has_value()) << c.text;
            EXPECT_EQ(parsed.error(), c.error) << c.text;
        }
    }
}

TEST(ParseAccelerator, SameCombinationWrittenDifferentlyIsEqual) {
    // The two texts differ in letter case, in the order of the modifiers and in the name used for
    // Control.
    EXPECT_EQ(parse_accelerator("Ctrl+Shift+Space"), parse_accelerator("Shift+CommandOrControl+space"));
    EXPECT_NE(parse_accelerator("Ctrl+Shift+Space"), parse_accelerator("Ctrl+Alt+Space"));
}

// The texts the settings' shortcut recorder writes (the front end's test reads the same table):
// each is one the system registration accepts.
TEST(ParseAccelerator, AcceptsEveryTextTheShortcutRecorderWrites) {
    // Without the variable, the path is taken from the current directory.
    const char* source = std::getenv("TOLVARIUM_SOURCE_DIR");
    std::ifstream file(std::filesystem::path(source ? source : ".") / "tests" / "fixtures" / "recorded_shortcuts.json");
    ASSERT_TRUE(file) << "TOLVARIUM_SOURCE_DIR must name the source tree";
    const auto table = nlohmann::json::parse(file);
    // An empty table would let the loop pass without checking anything.
    ASSERT_FALSE(table.empty());
    for (const auto& row : table) {
        const std::string text = row.at("text");
        auto parsed = parse_accelerator(text);
        ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error();
        // Each mask isolates one modifier bit, so a missing modifier and one that should not be
        // there both fail, and the failure names the modifier concerned.
        EXPECT_EQ(parsed->modifiers & kControl, row.at("ctrl").get<bool>() ? kControl : 0) << text;
        EXPECT_EQ(parsed->modifiers & kShift, row.at("shift").get<bool>() ? kShift : 0) << text;
        EXPECT_EQ(parsed->modifiers & kAlt, row.at("alt").get<bool>() ? kAlt : 0) << text;
    }
}

}  // namespace
}  // namespace tolvarium
