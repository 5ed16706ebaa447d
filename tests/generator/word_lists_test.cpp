// The built-in word lists, checked against the properties the generator and its users rely on.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <algorithm>
#include <set>
#include <string>

#include "embedded/wordlist_english.hpp"
#include "embedded/wordlist_spanish.hpp"
#include "generator/passphrase_generator.hpp"

namespace tolvarium {
namespace {

// Only views the embedded bytes, without copying or checking them.
std::string_view as_text(std::span<const unsigned char> data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// Each line ends with CR LF: every LF follows a CR, every CR precedes an LF, and the text ends
// with a line end. Answers the number of lines.
std::size_t count_crlf_lines(std::string_view text) {
    std::size_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            // The test on `i` comes first so that an LF at byte 0 is reported instead of reading
            // before the text.
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at byte " << i;
            ++lines;
        } else if (text[i] == '\r') {
            EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
    EXPECT_TRUE(text.ends_with("\r\n"));
    return lines;
}

// Decodes UTF-8 so that the Spanish checks can count and classify characters instead of bytes.
std::vector<char32_t> code_points(std::string_view word) {
    std::vector<char32_t> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
    const auto length = static_cast<int32_t>(word.size());
    // Has no step of its own because U8_NEXT moves `i` past each sequence it reads.
    for (int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        out.push_back(c < 0 ? 0xFFFFFFFF : static_cast<char32_t>(c));
    }
    return out;
}

TEST(EnglishWordList, IsTheEffLargeListInItsOrder) {
    // Counts lines in the raw text, while the next check counts parsed words; together they show
    // that parsing neither drops nor splits an entry.
    EXPECT_EQ(count_crlf_lines(as_text(wordlist_english)), 7776u);
    const auto& words = passphrase_words("en");
    ASSERT_EQ(words.size(), 7776u);
    EXPECT_EQ(words.front(), "abacus");
    EXPECT_EQ(words[1], "abdomen");
    EXPECT_EQ(words.back(), "zoom");
    // A set drops duplicates, so an equal size means the entries are distinct.
    EXPECT_EQ(std::set<std::string_view>(words.begin(), words.end()).size(), 7776u);
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));

    std::size_t hyphenated = 0;
    for (std::string_view w : words) {
        EXPECT_TRUE(w.size() >= 3 && w.size() <= 9) << w;
        // Also catches a CR left on a word by the parsing. No "|" can occur, which the passphrase
        // tests rely on when they split.
        EXPECT_EQ(w.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string_view::npos) << w;
        hyphenated += w.find('-') != std::string_view::npos;
    }
    // These entries are why a hyphen-joined English passphrase cannot be split back reliably.
    EXPECT_EQ(hyphenated, 4u);
}

TEST(SpanishWordList, HasEveryStatedProperty) {
    EXPECT_EQ(count_crlf_lines(as_text(wordlist_spanish)), 7776u);
    const auto& words = passphrase_words("es");
    ASSERT_EQ(words.size(), 7776u);
    EXPECT_EQ(std::set<std::string_view>(words.begin(), words.end()).size(), 7776u) << "entries are distinct";
    // std::string_view compares as unsigned bytes: the UTF-8 byte order.
    EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));

    // In byte order capitals come before lower-case letters, and a leading "ú", whose first byte
    // is above all ASCII, comes last.
    const std::vector<std::string_view> first(words.begin(), words.begin() + 5);
    const std::vector<std::string_view> last(words.end() - 4, words.end());
    EXPECT_EQ(first, (std::vector<std::string_view>{"ADN", "Beatles", "Berlín", "Brasil", "CD"}));
    EXPECT_EQ(last, (std::vector<std::string_view>{"último", "únicamente", "único", "útil"}));

    // Lower-case only, so an entry with an accented capital would fail the check below.
    const std::u32string accented = U"áéíóúüñ";
    std::size_t capitals = 0, with_accent = 0;
    std::vector<std::string_view> with_space, with_underscore;
    for (std::string_view w : words) {
        const auto chars = code_points(w);
        // Counts characters: "útil" is 4 here but 5 bytes.
        EXPECT_TRUE(chars.size() >= 2 && chars.size() <= 20) << w;
        bool has_accent = false;
        for (char32_t c : chars) {
            // Leaves out the hyphen and "|", so the passphrase tests can use either to split
            // Spanish words.
            const bool ascii_ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ' || c == '_';
            const bool accent = accented.find(c) != std::u32string::npos;
            EXPECT_TRUE(ascii_ok || accent) << w << " holds U+" << std::hex << static_cast<std::uint32_t>(c);
            has_accent = has_accent || accent;
        }
        // Adds one per word, however many accents it has.
        with_accent += has_accent;
        // Looks at the first character only, so a capital further in is not counted.
        capitals += u_isupper(static_cast<UChar32>(chars.front())) != 0;
        if (w.find(' ') != std::string_view::npos) with_space.push_back(w);
        if (w.find('_') != std::string_view::npos) with_underscore.push_back(w);
    }
    EXPECT_EQ(capitals, 28u);
    EXPECT_EQ(with_accent, 1427u);
    EXPECT_EQ(with_space, (std::vector<std::string_view>{"tal vez"}));
    EXPECT_EQ(with_underscore, (std::vector<std::string_view>{"al_menos"}));
}

}  // namespace
}  // namespace tolvarium
