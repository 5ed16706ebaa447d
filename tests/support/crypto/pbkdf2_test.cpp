#include "support/crypto/pbkdf2.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tolvarium {
namespace {

std::vector<std::uint8_t> openssl_pbkdf2(std::string_view password, const std::vector<std::uint8_t>& salt,
                                         std::uint32_t iterations, std::size_t length) {
    std::vector<std::uint8_t> out(length);
    EXPECT_EQ(PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(),
                                static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                                static_cast<int>(length), out.data()),
              1);
    return out;
}

std::vector<std::uint8_t> ours(std::string_view password, const std::vector<std::uint8_t>& salt,
                               std::uint32_t iterations, std::size_t length,
                               Pbkdf2Engine engine = Pbkdf2Engine::automatic) {
    std::vector<std::uint8_t> out(length, 0xAA);
    pbkdf2_hmac_sha256(password, salt, iterations, out, engine);
    return out;
}

std::vector<std::uint8_t> bytes_of(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 151);
    return v;
}

TEST(Pbkdf2, KnownVector) {
    // Published PBKDF2-HMAC-SHA256 vector: "passwd", "salt", 1 iteration, 64 bytes.
    const std::vector<std::uint8_t> expected = {
        0x55, 0xac, 0x04, 0x6e, 0x56, 0xe3, 0x08, 0x9f, 0xec, 0x16, 0x91, 0xc2, 0x25, 0x44, 0xb6, 0x05,
        0xf9, 0x41, 0x85, 0x21, 0x6d, 0xde, 0x04, 0x65, 0xe6, 0x8b, 0x9d, 0x57, 0xc2, 0x0d, 0xac, 0xbc,
        0x49, 0xca, 0x9c, 0xcc, 0xf1, 0x79, 0xb6, 0x45, 0x99, 0x16, 0x64, 0xb3, 0x9d, 0x77, 0xef, 0x31,
        0x7c, 0x71, 0xb8, 0x45, 0xb1, 0xe3, 0x0b, 0xd5, 0x09, 0x11, 0x20, 0x41, 0xd3, 0xa1, 0x97, 0x83};
    EXPECT_EQ(ours("passwd", {'s', 'a', 'l', 't'}, 1, 64), expected);
}

// Each compression path must give the library's bytes; the one the machine lacks is skipped.
class Pbkdf2OnEngine : public ::testing::TestWithParam<Pbkdf2Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Pbkdf2Engine::sha_instructions && !pbkdf2_has_sha_instructions())
            GTEST_SKIP() << "this CPU has no SHA instructions";
    }
};

// Every pairing of passwords around the HMAC block size, salts around SHA-256's padding
// boundaries, iteration counts and output lengths that end inside, at and past a digest.
TEST_P(Pbkdf2OnEngine, MatchesOpenSSLForEveryCombination) {
    const std::vector<std::string> passwords = {
        "",
        "a",
        "correct horse battery staple",
        std::string(64, 'k'),   // exactly one HMAC block: used as is
        std::string(65, 'k'),   // one byte over: hashed first
        std::string(300, 'z'),
        "contrase\xc3\xb1" "a \xc3\xb1" "and\xc3\xba \xe5\xaf\x86\xe7\xa0\x81 \xf0\x9f\x94\x91",
        std::string("nul\0inside", 10),
    };
    const std::vector<std::vector<std::uint8_t>> salts = {
        {}, bytes_of(16, 1), bytes_of(51, 2), bytes_of(52, 3), bytes_of(55, 4), bytes_of(56, 5),
        bytes_of(64, 6), bytes_of(200, 7),
    };
    const std::vector<std::uint32_t> iteration_counts = {1, 2, 3, 1000};
    const std::vector<std::size_t> lengths = {1, 31, 32, 33, 64, 100};

    for (const auto& password : passwords) {
        for (const auto& salt : salts) {
            for (const auto iterations : iteration_counts) {
                for (const auto length : lengths) {
                    ASSERT_EQ(ours(password, salt, iterations, length, GetParam()),
                              openssl_pbkdf2(password, salt, iterations, length))
                        << "password of " << password.size() << " bytes, salt of " << salt.size() << " bytes, "
                        << iterations << " iterations, " << length << " bytes out";
                }
            }
        }
    }
}

TEST_P(Pbkdf2OnEngine, MatchesOpenSSLAtTheVaultIterationCount) {
    const auto salt = bytes_of(16, 9);
    EXPECT_EQ(ours("master password", salt, 600000, 32, GetParam()),
              openssl_pbkdf2("master password", salt, 600000, 32));
}

INSTANTIATE_TEST_SUITE_P(Engines, Pbkdf2OnEngine,
                         ::testing::Values(Pbkdf2Engine::block_function, Pbkdf2Engine::sha_instructions),
                         [](const auto& info) {
                             return info.param == Pbkdf2Engine::block_function ? std::string("BlockFunction")
                                                                               : std::string("ShaInstructions");
                         });

TEST(Pbkdf2, ZeroIterationsIsRefused) {
    std::vector<std::uint8_t> out(32);
    EXPECT_THROW(pbkdf2_hmac_sha256("pw", {}, 0, out), std::invalid_argument);
}

}  // namespace
}  // namespace tolvarium
