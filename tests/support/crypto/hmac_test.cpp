#include "support/crypto/hmac.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvarium {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// RFC 4231, test cases 1, 2 and 6 (a key longer than the block is hashed first).
TEST(HmacSha256, KnownVectors) {
    struct Case {
        std::vector<std::uint8_t> key;
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {std::vector<std::uint8_t>(20, 0x0b), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {bytes_of("Jefe"), "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<std::uint8_t>(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    };
    for (const Case& c : cases) {
        const auto message = bytes_of(c.message);
        EXPECT_EQ(hex(hmac_sha256(c.key, message)), c.digest) << c.message;
    }
}

}  // namespace
}  // namespace tolvarium
