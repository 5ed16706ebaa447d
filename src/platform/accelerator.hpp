#pragma once
// Accelerator texts of global shortcuts: modifiers and one key joined by "+"
// ("CommandOrControl+Shift+Space", "Alt+K", "Ctrl+F5"). Matching of names is case-insensitive.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tolvarium {

enum Modifier : std::uint8_t { kShift = 1, kControl = 2, kAlt = 4, kSuper = 8 };

struct Accelerator {
    std::uint8_t modifiers = 0;  // Modifier bits
    std::string key;             // canonical key name: "Space", "K", "F5", "Digit1", "Enter", ...

    // Canonical text, modifiers in the order Control, Alt, Shift, Super: "Control+Shift+Space".
    std::string text() const;
    bool operator==(const Accelerator&) const = default;
};

// "CommandOrControl", "CmdOrCtrl", "Control", "Ctrl" mean Control on this platform; "Option" is
// Alt; "Super", "Meta", "Command", "Cmd" the logo key.
// Errors: "Found empty token while parsing hotkey: {text}" for an empty part,
// "Unknown key name `{part}` in hotkey: {text}" for a name that is neither a modifier nor a key,
// "Expected one key after the modifiers in hotkey: {text}" when no key or a second key follows.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);

}  // namespace tolvarium
