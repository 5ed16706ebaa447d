#pragma once
// The strength meter: a score from 0 to 100 with a Spanish label and a colour for the interface.
//
// The score adds points for the length in UTF-8 bytes (10 at 8, 25 at 12, 40 at 16, 50 at 20 or
// more) and for variety (10 for a lower-case and 10 for an upper-case letter by their Unicode
// properties, 10 for an ASCII digit, 20 for any character that is neither a letter nor a number),
// and subtracts 25 when distinct characters are fewer than 0.4 per byte, 10 when fewer than 0.6.
// Below zero it reads 0. The health report calls a password weak below 40.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarium {

struct PasswordStrength {
    std::uint32_t score = 0;
    std::string label;  // "Vacía", "Muy débil", "Débil", "Moderada", "Fuerte" or "Muy fuerte"
    std::string color;  // "#" and six lower-case hexadecimal digits

    bool operator==(const PasswordStrength&) const = default;
};

// Rates `password` (UTF-8). Never fails; the empty text answers 0, "Vacía", "#6e738d".
PasswordStrength password_strength(std::string_view password);

// {"score":..,"label":..,"color":..} in that order.
nlohmann::ordered_json to_json(const PasswordStrength& strength);

}  // namespace tolvarium
