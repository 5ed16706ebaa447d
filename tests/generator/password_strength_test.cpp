/*
 * Checks password_strength against a table of passwords with their score, label and colour, then
 * the JSON form of one result. The rows show how a score is built: points for length in bytes, 10
 * each for lower-case, upper-case and ASCII digits, 20 for symbols, less a penalty for repetition.
 * The sum is floored at 0 and picks the label and colour.
 */
#include "generator/password_strength.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

struct Rated {
    // Holds the arithmetic behind the expected score and is printed when the row fails, so keep it
    // in step with the password.
    const char* why;
    const char* password;
    std::uint32_t score;
    const char* label;
    const char* color;
};

class PasswordStrengthTable : public ::testing::TestWithParam<Rated> {};

// The penalty goes by distinct characters over bytes, not over characters: "áéíóúñ" has 6 in 12
// bytes, a ratio of 0.5, and loses 10 although no letter repeats. Below 0.4 the loss is 25; from
// 0.6 up there is none.
TEST_P(PasswordStrengthTable, ScoresLabelsAndColours) {
    const Rated& c = GetParam();
    const PasswordStrength got = password_strength(c.password);
    // Three EXPECTs rather than ASSERTs, so a wrong score still shows which label and colour came
    // with it.
    EXPECT_EQ(got.score, c.score) << c.why;
    EXPECT_EQ(got.label, c.label) << c.why;
    EXPECT_EQ(got.color, c.color) << c.why;
}

// Each row: length points + variety points - repetition penalty, worked out by hand.
INSTANTIATE_TEST_SUITE_P(
    Passwords, PasswordStrengthTable,
    ::testing::Values(
        Rated{"empty text", "", 0, "Vacía", "#6e738d"},
        Rated{"8 x a: 10+10-25 is negative, floored", "aaaaaaaa", 0, "Muy débil", "#ed8796"},
        Rated{"24 x a: 50+10-25", "aaaaaaaaaaaaaaaaaaaaaaaa", 35, "Débil", "#f5a97f"},
        Rated{"20 distinct of every class: 50+10+10+10+20", "aB3$eF6&iJ9*mN2!pQ5?", 100, "Muy fuerte",
              "#8aadf4"},
        Rated{"four words, 28 bytes, 13 distinct: 50+10+20-10", "correct horse battery staple", 70, "Fuerte",
              "#a6da95"},
        Rated{"six accented lower-case letters, 12 bytes: 25+10-10", "áéíóúñ", 25, "Muy débil", "#ed8796"},
        Rated{"ratio exactly 0.6 has no penalty: 0+10", "abcab", 10, "Muy débil", "#ed8796"},
        Rated{"6 distinct in 10 bytes, no penalty: 10+10", "abcdefabcd", 20, "Muy débil", "#ed8796"},
        Rated{"ratio exactly 0.4 takes -10, not -25: 10+10-10", "abcdabcdab", 10, "Muy débil", "#ed8796"},
        Rated{"Spanish word, Ñ lower: 10+10+10", "Contraseña", 30, "Débil", "#f5a97f"},
        Rated{"Spanish word with a digit, 12 bytes: 25+10+10+10", "Contraseña1", 55, "Moderada", "#eed49f"},
        Rated{"accented capitals count as upper, 17 bytes: 40+10+10+10", "ÁrbolÑandú2024", 70, "Fuerte",
              "#a6da95"},
        Rated{"Cyrillic with punctuation, 21 bytes, 10 distinct: 50+10+10+20-10", "Привет, мир!", 80,
              "Fuerte", "#a6da95"},
        Rated{"Arabic-Indic digits are numbers but not ASCII digits: 40-10", "٣٤٥٦٧٨٩٠", 30, "Débil",
              "#f5a97f"},
        Rated{"CJK letters have no case, 18 bytes, 2 distinct: 40-25", "密码密码密码", 15, "Muy débil",
              "#ed8796"},
        Rated{"emoji are symbols, 16 bytes: 40+20-25", "🔑🔒🔑🔒", 35, "Débil", "#f5a97f"},
        Rated{"Devanagari vowel signs are letters, 15 bytes: 25-25", "कुमार", 0, "Muy débil", "#ed8796"},
        Rated{"a blank alone is a symbol: 0+20", " ", 20, "Muy débil", "#ed8796"},
        Rated{"16 distinct lower-case letters, lowest Moderada: 40+10", "abcdefghijklmnop", 50, "Moderada",
              "#eed49f"},
        Rated{"every class but 4 distinct in 24 bytes: 50+50-25", "aA1!aA1!aA1!aA1!aA1!aA1!", 75, "Fuerte",
              "#a6da95"},
        Rated{"lowest reachable Muy fuerte, 20 bytes without a digit: 50+10+10+20", "Abcdefghij-klmnopqrs",
              90, "Muy fuerte", "#8aadf4"}));

TEST(PasswordStrength, JsonKeysInOrder) {
    // Compares the text because the order of keys counts: sorted keys would put "color" first. The
    // score is 40 for 16 bytes plus 10 for lower-case.
    EXPECT_EQ(to_json(password_strength("abcdefghijklmnop")).dump(),
              R"({"score":50,"label":"Moderada","color":"#eed49f"})");
}

}  // namespace
}  // namespace tolvarium
