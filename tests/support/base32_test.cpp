#include "support/base32.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base32, Rfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {{"", ""},
                                                           {"f", "MY======"},
                                                           {"fo", "MZXQ===="},
                                                           {"foo", "MZXW6==="},
                                                           {"foob", "MZXW6YQ="},
                                                           {"fooba", "MZXW6YTB"},
                                                           {"foobar", "MZXW6YTBOI======"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base32_encode(bytes_of(plain)), encoded);
        EXPECT_EQ(base32_decode(encoded), bytes_of(plain)) << encoded;
        // Padding is optional.
        const std::string bare = std::string(encoded).substr(0, std::string(encoded).find('='));
        EXPECT_EQ(base32_decode(bare), bytes_of(plain)) << bare;
    }
}

TEST(Base32, RoundTripsEveryByteValueAndLength) {
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 300; ++n) {
        EXPECT_EQ(base32_decode(base32_encode(bytes)), bytes) << n;
        bytes.push_back(static_cast<std::uint8_t>(n * 151 + 7));
    }
}

TEST(Base32, DropsBitsThatDoNotFillAByte) {
    EXPECT_EQ(base32_decode("A"), std::vector<std::uint8_t>{});
    EXPECT_EQ(base32_decode("MZXW6Z"), bytes_of("foo"));  // 30 bits: three bytes and six spare
    EXPECT_EQ(base32_decode("MZ7"), bytes_of("f"));
}

TEST(Base32, RefusesTextOutsideTheAlphabet) {
    for (const char* text : {"MZXW0", "MZXW1", "MZXW8", "MZXW9", "MZ-XW", "mzxw6", "MZ XW", "MZ=XW", "MY==A",
                             "=MY", "MZ\xC3\x89"}) {
        EXPECT_EQ(base32_decode(text), std::nullopt) << text;
    }
}

}  // namespace
}  // namespace tolvarium
