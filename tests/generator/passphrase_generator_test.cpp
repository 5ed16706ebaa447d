/*
 * Checks generate_passphrase by taking its output apart again and looking the pieces up in the
 * lists that passphrase_words answers. Most tests join with "|" so that split recovers the words;
 * an empty separator needs the search in is_concatenation instead. The last test draws many
 * passphrases and compares the counts, by word and by place, with an even spread through
 * chi_square and chi_square_limit.
 */
#include "generator/passphrase_generator.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "generator/chi_square.hpp"

namespace tolvarium {
namespace {

using testing::chi_square;
using testing::chi_square_limit;

// "|" occurs in no entry of either list, so it splits a passphrase back into its words.
std::vector<std::string> split(const std::string& text, char separator = '|') {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        // On the last part `end` is npos, so the length is huge and substr cuts it at the end of
        // the text. Empty parts are kept: "a||b" gives "a", "" and "b", and an empty text gives
        // one empty part, so a stray separator shows up in the count.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The set holds views, not copies, so the list's own storage has to outlive it.
std::set<std::string_view> as_set(const std::vector<std::string_view>& words) {
    return {words.begin(), words.end()};
}

TEST(GeneratePassphrase, WordCountIsKeptBetweenTwoAndTen) {
    // Each pair is the count asked for and the count expected: 0 and 1 are raised to 2, 11 and
    // above are lowered to 10, and the extremes of the type must not wrap.
    const std::pair<std::uint64_t, std::size_t> cases[] = {{0, 2},   {1, 2},   {2, 2},     {4, 4},
                                                           {10, 10}, {11, 10}, {1000, 10}, {UINT64_MAX, 10}};
    const auto spanish = as_set(passphrase_words("es"));
    for (const auto& [asked, words] : cases) {
        const auto parts = split(generate_passphrase(asked, "|", "es"));
        ASSERT_EQ(parts.size(), words) << asked;
        for (const auto& part : parts) EXPECT_TRUE(spanish.contains(part)) << part;
    }
}

TEST(GeneratePassphrase, EnglishOnlyForExactlyEn) {
    const auto english = as_set(passphrase_words("en"));
    const auto spanish = as_set(passphrase_words("es"));
    // If both lists held the same words, the checks below could not tell one language from the
    // other.
    ASSERT_NE(english, spanish);
    const std::pair<const char*, bool> cases[] = {{"en", true},   {"es", false},    {"EN", false},
                                                  {"En", false},  {"en-US", false}, {"en_GB", false},
                                                  {" en", false}, {"", false},      {"fr", false}};
    for (const auto& [lang, is_english] : cases) {
        const auto& expected = is_english ? english : spanish;
        // Asks for ten words, the most a passphrase holds, because a word found in both lists
        // would pass for either language.
        for (const auto& part : split(generate_passphrase(10, "|", lang))) {
            EXPECT_TRUE(expected.contains(part)) << "lang \"" << lang << "\": " << part;
        }
    }
}

TEST(GeneratePassphrase, DefaultFormIsFourSpanishWordsJoinedByHyphens) {
    // The Spanish list has no hyphenated entry, so the hyphens are exactly the separators.
    const auto spanish = as_set(passphrase_words("es"));
    const auto parts = split(generate_passphrase(4, "-", "es"), '-');
    ASSERT_EQ(parts.size(), 4u);
    for (const auto& part : parts) EXPECT_TRUE(spanish.contains(part)) << part;
}

// Whether `text` is exactly `count` list words one after another.
bool is_concatenation(std::string_view text, std::size_t count, const std::set<std::string_view>& words) {
    if (count == 0) return text.empty();
    // Tries every prefix and backtracks, since one word may begin another. With "car", "cart" and
    // "on", the text "carton" at count 2 first takes "car", fails on "ton", then succeeds with
    // "cart" and "on". Starting at 1 keeps an empty prefix from counting as a word.
    for (std::size_t n = 1; n <= text.size(); ++n) {
        if (words.contains(text.substr(0, n)) && is_concatenation(text.substr(n), count - 1, words))
            return true;
    }
    return false;
}

TEST(GeneratePassphrase, SeparatorsAreUsedAsGiven) {
    const auto english = as_set(passphrase_words("en"));
    const std::string joined = generate_passphrase(3, "", "en");
    EXPECT_TRUE(is_concatenation(joined, 3, english)) << joined;

    const std::string spaced = generate_passphrase(3, " · ", "en");
    std::size_t separators = 0;
    for (std::size_t at = spaced.find(" · "); at != std::string::npos; at = spaced.find(" · ", at + 1))
        ++separators;
    // Three words have two gaps; a separator at either end would make the count 3 or more.
    EXPECT_EQ(separators, 2u) << spaced;
}

// 200000 draws over 7776 entries: every entry must come up about equally often, wherever it
// stands in the list, and at every place in the passphrase.
TEST(GeneratePassphrase, NoWordPositionIsFavoured) {
    const auto& words = passphrase_words("es");
    // Maps each word back to its place in the list, so a draw can be counted by position.
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < words.size(); ++i) index.emplace(words[i], i);

    constexpr int kPassphrases = 20000;
    constexpr int kSlots = 10;
    constexpr int kBuckets = 16;  // list positions grouped, per passphrase slot
    std::vector<double> per_word(words.size(), 0);
    std::vector<double> per_slot_bucket(kSlots * kBuckets, 0);
    for (int i = 0; i < kPassphrases; ++i) {
        const auto parts = split(generate_passphrase(kSlots, "|", "es"));
        // Has to stop the test on a mismatch, because the loop below indexes parts by slot.
        ASSERT_EQ(parts.size(), std::size_t{kSlots});
        for (int slot = 0; slot < kSlots; ++slot) {
            auto found = index.find(parts[slot]);
            ASSERT_NE(found, index.end()) << parts[slot];
            per_word[found->second] += 1;
            // Multiplying before dividing keeps the group number exact in integers. In slot 3, the
            // word at position 1000 falls in group 1000 * 16 / 7776 = 2, which is cell 3 * 16 + 2
            // = 50.
            per_slot_bucket[slot * kBuckets + found->second * kBuckets / words.size()] += 1;
        }
    }
    const double draws = double{kPassphrases} * kSlots;
    // Each word is expected 200000 / 7776, about 25.7 times. The counts add up to a fixed total,
    // which takes one degree of freedom away.
    EXPECT_LT(chi_square(per_word, std::vector<double>(words.size(), draws / words.size())),
              chi_square_limit(words.size() - 1.0));
    // 7776 entries make 16 groups of 486, so each (slot, group) cell expects the same count.
    ASSERT_EQ(words.size() % kBuckets, 0u);
    const std::vector<double> expected_bucket(kSlots * kBuckets, double{kPassphrases} / kBuckets);
    // Each cell expects 20000 / 16 = 1250. Every slot's 16 counts add up to 20000, so each slot
    // has 15 free counts and the ten slots 150, for a limit of about 279.
    EXPECT_LT(chi_square(per_slot_bucket, expected_bucket), chi_square_limit(kSlots * (kBuckets - 1.0)));
}

}  // namespace
}  // namespace tolvarium
