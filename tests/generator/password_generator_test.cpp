/*
 * Checks generate_password in two ways. The first tests look at single passwords: their length,
 * which classes they hold and which lengths are refused. The last two draw thousands and compare
 * character counts and class orders with an even spread through chi_square and chi_square_limit.
 * Apart from the refusals, passwords come through the generate helper, which reports an unexpected
 * error as a test failure.
 */
#include "generator/password_generator.hpp"

#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <string>

#include "generator/chi_square.hpp"

namespace tolvarium {
namespace {

using testing::chi_square;
using testing::chi_square_limit;

// Returns a value, so it cannot use ASSERT, which needs a void function. It records the failure
// and hands back an empty text, which the callers' size or count checks then reject.
std::string generate(const GeneratorOptions& options) {
    auto password = generate_password(options);
    EXPECT_TRUE(password) << password.error();
    return password.value_or("");
}

bool has_any_of(const std::string& text, std::string_view alphabet) {
    return text.find_first_of(alphabet) != std::string::npos;
}

// Every combination of the four classes at lengths below, at and above the number of classes.
TEST(GeneratePassword, EveryOptionCombination) {
    const std::string_view alphabets[] = {kLowerAlphabet, kUpperAlphabet, kDigitAlphabet, kSymbolAlphabet};
    for (unsigned mask = 0; mask < 16; ++mask) {
        const bool chosen[] = {(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0};
        // The order differs on purpose: `chosen` follows `alphabets`, lower-case first, while
        // GeneratorOptions takes upper before lower. Swapping the two back would test the wrong
        // class.
        const GeneratorOptions base{0, chosen[1], chosen[0], chosen[2], chosen[3]};
        // With nothing chosen the minimum is still one character, so length 0 never gives an empty
        // password.
        const std::size_t classes = std::max<std::size_t>(1, std::count(chosen, chosen + 4, true));
        for (std::uint64_t length : {0, 1, 2, 4, 5, 16, 64}) {
            GeneratorOptions options = base;
            options.length = length;
            for (int draw = 0; draw < 25; ++draw) {
                const std::string password = generate(options);
                const std::string where =
                    "mask " + std::to_string(mask) + " length " + std::to_string(length) + ": " + password;
                // A length below the number of chosen classes is raised to it: mask 15 at length 2
                // gives 4 characters.
                ASSERT_EQ(password.size(), std::max<std::size_t>(length, classes)) << where;
                if (mask == 0) {
                    // Nothing chosen: letters and digits, at least one lower-case letter.
                    EXPECT_TRUE(has_any_of(password, kLowerAlphabet)) << where;
                    EXPECT_FALSE(has_any_of(password, kSymbolAlphabet)) << where;
                    // The class checks below would demand that no class appears at all, which
                    // cannot hold for the default letters and digits.
                    continue;
                }
                std::string allowed;
                for (int k = 0; k < 4; ++k) {
                    if (chosen[k]) allowed += alphabets[k];
                    // Works both ways: a chosen class must appear at least once and one left out
                    // must not appear.
                    EXPECT_EQ(has_any_of(password, alphabets[k]), chosen[k]) << where << " class " << k;
                }
                EXPECT_EQ(password.find_first_not_of(allowed), std::string::npos) << where;
            }
        }
    }
}

TEST(GeneratePassword, FourClassesAtShortLengthsGiveOneOfEach) {
    for (std::uint64_t length : {0, 2, 4}) {
        const std::string password = generate({length, true, true, true, true});
        ASSERT_EQ(password.size(), 4u) << password;
        for (std::string_view alphabet : {kLowerAlphabet, kUpperAlphabet, kDigitAlphabet, kSymbolAlphabet}) {
            // Four characters with exactly one from each class leave no room for a character
            // outside the alphabets.
            EXPECT_EQ(std::count_if(password.begin(), password.end(),
                                    [&](char c) { return alphabet.find(c) != std::string_view::npos; }),
                      1)
                << password;
        }
    }
}

TEST(GeneratePassword, RefusesALengthAboveTheBound) {
    // The bound itself is accepted, so the refusals start exactly one above it.
    EXPECT_EQ(generate({kMaxPasswordLength, true, true, true, true}).size(), kMaxPasswordLength);
    for (std::uint64_t length : {kMaxPasswordLength + 1, std::uint64_t{1} << 40, UINT64_MAX}) {
        auto refused = generate_password({length, true, false, false, false});
        ASSERT_FALSE(refused) << length;
        EXPECT_EQ(refused.error(), kPasswordTooLong);
    }
}

// With all four classes each character's chance is its class's guaranteed share plus the fill's
// uniform share over the 88 characters; a favoured or missing character breaks the fit.
TEST(GeneratePassword, NoCharacterIsFavoured) {
    const std::string alphabet = std::string(kLowerAlphabet) + std::string(kUpperAlphabet) +
                                 std::string(kDigitAlphabet) + std::string(kSymbolAlphabet);
    constexpr int kPasswords = 4000;
    constexpr int kLength = 40;
    std::map<char, double> counts;
    for (int i = 0; i < kPasswords; ++i) {
        for (char c : generate({kLength, true, true, true, true})) counts[c] += 1;
    }
    std::vector<double> observed;
    std::vector<double> expected;
    for (std::string_view klass : {kLowerAlphabet, kUpperAlphabet, kDigitAlphabet, kSymbolAlphabet}) {
        for (char c : klass) {
            observed.push_back(counts[c]);
            // One of the 40 characters is guaranteed per class and the other 36 are drawn from all
            // 88. In a class of 10, a character would expect 4000 * (1/10 + 36/88), about 2036.
            expected.push_back(kPasswords * (1.0 / klass.size() + (kLength - 4) / 88.0));
        }
    }
    // Reading counts[c] above added a zero for any character never drawn, so this catches
    // characters outside the alphabets, while a missing one shows up in the statistic below.
    ASSERT_EQ(counts.size(), alphabet.size());
    EXPECT_LT(chi_square(observed, expected), chi_square_limit(87));
}

// Four classes at length 4 give one character of each; the shuffle must make all 24 orders of
// the classes equally likely, so no position keeps a class.
TEST(GeneratePassword, ShuffleFavoursNoPosition) {
    constexpr int kDraws = 24000;
    std::map<std::string, double> orders;
    for (int i = 0; i < kDraws; ++i) {
        std::string order;
        for (char c : generate({4, true, true, true, true})) {
            // Reduces a password to the order of its classes: "aB3$" becomes "luds".
            order += kLowerAlphabet.find(c) != std::string_view::npos   ? 'l'
                     : kUpperAlphabet.find(c) != std::string_view::npos ? 'u'
                     : kDigitAlphabet.find(c) != std::string_view::npos ? 'd'
                                                                        : 's';
        }
        orders[order] += 1;
    }
    // Must hold before the comparison, because chi_square walks `observed` and reads `expected` at
    // the same index. It also fails if an order never came up or a class appeared twice.
    ASSERT_EQ(orders.size(), 24u);
    std::vector<double> observed;
    for (const auto& [order, count] : orders) observed.push_back(count);
    // Each order is expected 1000 times; with 23 degrees of freedom the limit is about 91.
    EXPECT_LT(chi_square(observed, std::vector<double>(24, kDraws / 24.0)), chi_square_limit(23));
}

}  // namespace
}  // namespace tolvarium
