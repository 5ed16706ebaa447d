#include <gtest/gtest.h>

#include "cloud/pwned/pwned_range.hpp"

namespace tolvarium {
namespace {

TEST(PwnedHash, IsFortyUpperCaseHexDigits) {
    EXPECT_EQ(sha1_hex_upper("password"), "5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8");
    EXPECT_EQ(sha1_hex_upper(""), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
}

TEST(PwnedRange, KeepsCountedLinesOnly) {
    const std::string reply =
        "1E4C9B93F3F0682250B6CF8331B7EE68FD8:3861493\r\n"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa:5\n"
        "  BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB : +7 \r\n"
        "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC:0\r\n"          // padding
        "DDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDD:many\r\n"
        "EEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEEE:4294967296\r\n"  // beyond 32 bits
        "no colon here\r\n"
        "\r\n"
        "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA:9";             // a repeat: the later count, no final newline
    const std::map<std::string, std::uint32_t> expected = {
        {"1E4C9B93F3F0682250B6CF8331B7EE68FD8", 3861493},
        {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", 9},
        {"BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB", 7},
    };
    EXPECT_EQ(parse_pwned_range(reply), expected);
}

TEST(PwnedRange, OnePasswordsCountIsItsFirstMatchingLine) {
    const std::string reply = "0000000000000000000000000000000000A:2\r\n"
                              "1e4c9b93f3f0682250b6cf8331b7ee68fd8:12\r\n"
                              "1E4C9B93F3F0682250B6CF8331B7EE68FD9:0\r\n"
                              "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF:abc\r\n";
    const std::vector<std::pair<std::string, std::uint32_t>> cases = {
        {"1E4C9B93F3F0682250B6CF8331B7EE68FD8", 12},  // the reply's lower case matches
        {"1E4C9B93F3F0682250B6CF8331B7EE68FD9", 0},   // a padding line
        {"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", 0},   // a count that does not read
        {"1234567890123456789012345678901234A", 0},   // absent
    };
    for (const auto& [suffix, count] : cases) EXPECT_EQ(pwned_count_in_range(reply, suffix), count) << suffix;
}

// A 2xx body is a range only when a line of one reads as one; anything else would be read as
// "no password of this prefix was ever breached".
TEST(PwnedRange, OnlyARangeLineMakesARange) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1E4C9B93F3F0682250B6CF8331B7EE68FD8:3861493\r\n", true},
        {"<html><body>Inicia sesión en la red</body></html>\nx:1\n", false},
        {"0123456789abcdef0123456789ABCDEF012:0\r\n", true},  // padding alone is still a range
        {"", false},
        {"\r\n\r\n", false},
        {"1E4C9B93F3F0682250B6CF8331B7EE68FD:5\n", false},    // 34 digits
        {"1E4C9B93F3F0682250B6CF8331B7EE68FDX:5\n", false},   // not hexadecimal
        {"1E4C9B93F3F0682250B6CF8331B7EE68FD8:\n", false},    // no count
        {"{\"error\":\"x\"}\n1E4C9B93F3F0682250B6CF8331B7EE68FD8:2", true},
    };
    for (const auto& [reply, is_range] : cases) EXPECT_EQ(looks_like_pwned_range(reply), is_range) << reply;
}

}  // namespace
}  // namespace tolvarium
