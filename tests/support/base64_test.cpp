#include "support/base64.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

TEST(Base64, RoundTripsEveryLengthAroundAQuantum) {
    for (std::size_t n = 0; n < 10; ++n) {
        std::vector<std::uint8_t> bytes(n);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(0xF0 + i * 37);
        const std::string text = base64_encode(bytes);
        EXPECT_EQ(text.size() % 4, 0u);
        auto back = base64_decode(text);
        ASSERT_TRUE(back) << text << ": " << back.error();
        EXPECT_EQ(*back, bytes);
    }
}

TEST(Base64, KnownVectors) {
    EXPECT_EQ(base64_encode(std::string_view("")), "");
    EXPECT_EQ(base64_encode(std::string_view("f")), "Zg==");
    EXPECT_EQ(base64_encode(std::string_view("fo")), "Zm8=");
    EXPECT_EQ(base64_encode(std::string_view("foo")), "Zm9v");
    EXPECT_EQ(base64_encode(std::string_view("foobar")), "Zm9vYmFy");
    EXPECT_EQ(base64_encode(std::string_view("\xfb\xff")), "+/8=");
}

struct Refused {
    const char* text;
    const char* message;
};

class Base64Refuses : public ::testing::TestWithParam<Refused> {};

TEST_P(Base64Refuses, WithTheDecodersMessage) {
    auto r = base64_decode(GetParam().text);
    ASSERT_FALSE(r) << GetParam().text;
    EXPECT_EQ(r.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    NonCanonicalTexts, Base64Refuses,
    ::testing::Values(Refused{"Zg", "Invalid padding"},             // padding missing
                      Refused{"Zm8", "Invalid padding"},            // padding missing
                      Refused{"Z", "Invalid input length."},        // cannot be a quantum
                      Refused{"Zg=", "Invalid padding"},            // short padding
                      Refused{"Zg===", "Invalid padding"},          // too much padding
                      Refused{"Zm9v====", "Invalid padding"},       // padding on a full quantum
                      Refused{"Z===", "Invalid padding"},           // three padding symbols
                      Refused{"Zh==", "Invalid last symbol 104, offset 1."},  // non-zero trailing bits
                      Refused{"Zm9=", "Invalid last symbol 57, offset 2."},
                      Refused{"Zm 9v", "Invalid symbol 32, offset 2."},       // white space
                      Refused{"Zm9v\n", "Invalid symbol 10, offset 4."},
                      Refused{"Zm-v", "Invalid symbol 45, offset 2."},        // URL-safe alphabet
                      Refused{"Zm_v", "Invalid symbol 95, offset 2."},
                      Refused{"Zg==Zg==", "Invalid symbol 90, offset 4."}));  // data after padding

TEST(Base64, CanonicalCheckAgreesWithDecoder) {
    EXPECT_TRUE(is_canonical_base64("Zm9vYg=="));
    EXPECT_TRUE(is_canonical_base64(""));
    EXPECT_FALSE(is_canonical_base64("Zm9vYg"));
}

}  // namespace
}  // namespace tolvarium
