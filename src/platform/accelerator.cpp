/*
 * Turns shortcut texts into a set of modifier bits plus one canonical key name, and back. Parsing
 * cuts the text at each plus sign, trims and lower-cases a part, then tries it as a modifier
 * before trying it as a key. Aliases collapse to one name, so shortcuts written differently
 * compare equal, and the text written for a parsed shortcut parses again to the same value.
 */
#include "platform/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>
#include <optional>
#include <vector>

namespace tolvarium {
namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative char values.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<Modifier> modifier_named(const std::string& name) {
    if (name == "commandorcontrol" || name == "cmdorctrl" || name == "commandorctrl" || name == "cmdorcontrol" ||
        name == "control" || name == "ctrl") {
        return kControl;
    }
    if (name == "shift") return kShift;
    if (name == "alt" || name == "option") return kAlt;
    if (name == "super" || name == "meta" || name == "command" || name == "cmd") return kSuper;
    return std::nullopt;
}

// Canonical key name for `name` (already lower-cased), or nothing.
std::optional<std::string> key_named(const std::string& name, std::string_view original) {
    // One character can be a key by itself: k gives K, 5 gives Digit5.
    if (name.size() == 1) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(std::toupper(c)));
        if (c >= '0' && c <= '9') return fmt::format("Digit{}", c);
        static constexpr std::string_view punctuation = "`-=[]\\;',./";
        if (punctuation.find(c) != std::string_view::npos) return std::string(original);
        return std::nullopt;
    }
    if (name.size() >= 2 && name[0] == 'f') {
        bool digits = std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); });
        // At most three characters reach std::stoi, so a long run of digits cannot make it throw.
        // f05 becomes F5, while f25 is out of range and ends up unknown.
        if (digits && name.size() <= 3) {
            int number = std::stoi(name.substr(1));
            if (number >= 1 && number <= 24) return fmt::format("F{}", number);
        }
    }
    // Accepts the canonical digit name too, so digit5 and 5 both give Digit5.
    if (name.starts_with("digit") && name.size() == 6 && std::isdigit(static_cast<unsigned char>(name[5]))) {
        return fmt::format("Digit{}", name[5]);
    }
    if (name.starts_with("key") && name.size() == 4 && std::isalpha(static_cast<unsigned char>(name[3]))) {
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[3]))));
    }
    static const std::array<std::pair<std::string_view, std::string_view>, 24> named = {{
        {"space", "Space"},      {"enter", "Enter"},       {"return", "Enter"},      {"tab", "Tab"},
        {"backspace", "Backspace"}, {"delete", "Delete"},  {"del", "Delete"},        {"insert", "Insert"},
        {"escape", "Escape"},    {"esc", "Escape"},        {"home", "Home"},         {"end", "End"},
        {"pageup", "PageUp"},    {"pagedown", "PageDown"}, {"up", "ArrowUp"},        {"down", "ArrowDown"},
        {"left", "ArrowLeft"},   {"right", "ArrowRight"},  {"arrowup", "ArrowUp"},   {"arrowdown", "ArrowDown"},
        {"arrowleft", "ArrowLeft"}, {"arrowright", "ArrowRight"}, {"plus", "Plus"},  {"printscreen", "PrintScreen"},
    }};
    for (const auto& [alias, canonical] : named) {
        if (name == alias) return std::string(canonical);
    }
    return std::nullopt;
}

}  // namespace

// Bits are tested in a fixed order, so a shortcut typed as shift+ctrl+k reads Control+Shift+K.
std::string Accelerator::text() const {
    std::string out;
    auto add = [&](std::string_view part) {
        if (!out.empty()) out += '+';
        out += part;
    };
    if (modifiers & kControl) add("Control");
    if (modifiers & kAlt) add("Alt");
    if (modifiers & kShift) add("Shift");
    if (modifiers & kSuper) add("Super");
    add(key);
    return out;
}

// Works left to right and stops at the first fault, so the earliest bad part decides the error.
// For "Ctrl + k" the parts are trimmed to Ctrl and k, giving kControl and K.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Pushes at least one part, even for an empty text, and keeps empty parts so the loop below
    // can refuse Ctrl++K or a trailing plus.
    for (;;) {
        size_t plus = text.find('+', start);
        parts.push_back(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    Accelerator accelerator;
    bool have_key = false;
    for (std::string_view raw : parts) {
        std::string_view part = raw;
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part.empty()) return std::unexpected(fmt::format("Found empty token while parsing hotkey: {}", text));
        std::string name = lower(part);
        if (auto modifier = modifier_named(name)) {
            if (have_key) return std::unexpected(fmt::format("Expected one key after the modifiers in hotkey: {}", text));
            // Repeated modifiers merge: Ctrl+Control+K equals Ctrl+K.
            accelerator.modifiers |= *modifier;
            continue;
        }
        auto key = key_named(name, part);
        if (!key) return std::unexpected(fmt::format("Unknown key name `{}` in hotkey: {}", part, text));
        // Checked after the name lookup, so K+foo reports an unknown key and K+L a second one.
        if (have_key) return std::unexpected(fmt::format("Expected one key after the modifiers in hotkey: {}", text));
        accelerator.key = *key;
        have_key = true;
    }
    // Reached with modifiers alone, as in Ctrl+Shift.
    if (!have_key) return std::unexpected(fmt::format("Expected one key after the modifiers in hotkey: {}", text));
    return accelerator;
}

}  // namespace tolvarium
