#include "generator/password_strength.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <set>

namespace tolvarium {
namespace {

int length_points(std::size_t bytes) {
    if (bytes >= 20) return 50;
    if (bytes >= 16) return 40;
    if (bytes >= 12) return 25;
    if (bytes >= 8) return 10;
    return 0;
}

struct Variety {
    bool lower = false;
    bool upper = false;
    bool ascii_digit = false;
    bool other = false;  // neither a letter nor a number: blanks, punctuation, symbols

    int points() const {
        return (lower ? 10 : 0) + (upper ? 10 : 0) + (ascii_digit ? 10 : 0) + (other ? 20 : 0);
    }
};

// "Letter" is the Alphabetic property, so the vowel signs of Indic scripts count as letters
// along with their consonants; "number" is any number category (digits, numerals, fractions).
bool is_letter_or_number(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) || (U_GET_GC_MASK(c) & U_GC_N_MASK) != 0;
}

struct Band {
    const char* label;
    const char* color;
};

Band band_for(int result) {
    if (result < 30) return {"Muy débil", "#ed8796"};
    if (result < 50) return {"Débil", "#f5a97f"};
    if (result < 70) return {"Moderada", "#eed49f"};
    if (result < 85) return {"Fuerte", "#a6da95"};
    return {"Muy fuerte", "#8aadf4"};
}

}  // namespace

PasswordStrength password_strength(std::string_view password) {
    if (password.empty()) return {0, "Vacía", "#6e738d"};

    Variety variety;
    std::set<UChar32> distinct;
    const auto* bytes = reinterpret_cast<const uint8_t*>(password.data());
    const auto length = static_cast<int32_t>(password.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        // A malformed sequence (only possible from a caller that skipped UTF-8 checks) counts as
        // the replacement character, which is a symbol.
        if (c < 0) c = 0xFFFD;
        distinct.insert(c);
        variety.lower = variety.lower || u_hasBinaryProperty(c, UCHAR_LOWERCASE);
        variety.upper = variety.upper || u_hasBinaryProperty(c, UCHAR_UPPERCASE);
        variety.ascii_digit = variety.ascii_digit || (c >= '0' && c <= '9');
        variety.other = variety.other || !is_letter_or_number(c);
    }

    int result = length_points(password.size()) + variety.points();
    const double ratio = static_cast<double>(distinct.size()) / static_cast<double>(password.size());
    if (ratio < 0.4) {
        result -= 25;
    } else if (ratio < 0.6) {
        result -= 10;
    }

    const Band band = band_for(result);
    return {static_cast<std::uint32_t>(result < 0 ? 0 : result), band.label, band.color};
}

nlohmann::ordered_json to_json(const PasswordStrength& strength) {
    return {{"score", strength.score}, {"label", strength.label}, {"color", strength.color}};
}

}  // namespace tolvarium
