/*
 * Checks TOTP codes first as a function of a secret and an instant, then as read from an entry
 * stored in a vault. The first group passes fixed times, so its results do not depend on the
 * clock, and compares them with RFC values and with the oathtool program where it is installed.
 * The vault group stores secrets through StoreTest, which unlocks the vault, and so also covers
 * decryption, missing data and the locked state. Error texts are compared word for word, so
 * changing a message means changing these tests.
 */
#include "vault/totp.hpp"

#include <gtest/gtest.h>
#include <cstdio>
#include <random>

#include "support/base32.hpp"
#include "vault/store_fixture.hpp"

namespace tolvarium {
namespace {

using std::chrono::seconds;

SystemTime at(std::int64_t unix_seconds) {
    return SystemTime(seconds(unix_seconds));
}

// The RFC 6238 SHA-1 secret "12345678901234567890" in Base32.
constexpr const char* kRfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// On an error this records a failure and returns an empty string, so the caller's comparison fails
// too and its loop goes on. The error text is evaluated only when the check fails, so error() is
// not called on a success.
std::string code_of(std::string_view secret, std::int64_t unix_seconds) {
    auto code = totp_code_for_secret(secret, at(unix_seconds));
    EXPECT_TRUE(code) << secret << ": " << code.error().text();
    return code ? code->code : "";
}

TEST(Totp, AgreesWithTheRfcVectorsReducedToSixDigits) {
    // Codes are strings because leading zeros count: "005924" as a number would lose two digits.
    const std::pair<std::int64_t, const char*> vectors[] = {{59, "287082"},
                                                            {1111111109, "081804"},
                                                            {1111111111, "050471"},
                                                            {1234567890, "005924"},
                                                            {2000000000, "279037"}};
    for (const auto& [time, code] : vectors) EXPECT_EQ(code_of(kRfcSecret, time), code) << time;
    // Beyond the nanosecond clock's range (year 2262), through the counter form.
    const auto key = totp_key_from_secret(kRfcSecret);
    ASSERT_TRUE(key);
    // The argument is in seconds, not steps: 20000000000 / 30 gives step 666666666, whose code
    // this is.
    EXPECT_EQ(totp_code_at(*key, 20000000000ULL).code, "353130");
}

TEST(Totp, SecretIsTakenAsTyped) {
    // The RFC test above pins this code to "081804", so equality with it also means the right key
    // was decoded.
    const std::string reference = code_of(kRfcSecret, 1111111109);
    for (const char* typed : {"gezd gnbv gy3t qojq gezd gnbv gy3t qojq",
                              "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ====", "gezdgnbvgy3tqojqgezdgnbvgy3tqojq",
                              "\tGEZD\nGNBV\rGY3T\vQOJQ\fGEZD GNBV GY3T QOJQ ",
                              // no-break space, em space, ideographic space, next line, line separator
                              "GEZD\u00A0GNBV\u2003GY3T\u3000QOJQ\u0085GEZD\u2028GNBVGY3TQOJQ"}) {
        EXPECT_EQ(code_of(typed, 1111111109), reference) << typed;
    }
}

// Base32 uses A to Z and 2 to 7, which rules out 0, 1, 8 and 9. A hyphen is not skipped as spaces
// are, and "=" is accepted only as trailing padding.
TEST(Totp, RefusesSecretsThatAreNotBase32) {
    for (const char* secret :
         {"GEZDGNBV1", "GEZDGNBV8", "GEZDGNBV9", "GEZDGNBV0", "GEZD-GNBV", "GEZDGNBVé", "GEZD=GNBV"}) {
        auto code = totp_code_for_secret(secret, at(59));
        ASSERT_FALSE(code) << secret;
        EXPECT_EQ(code.error(), VaultError::other(std::string(kTotpNotBase32)));
        EXPECT_EQ(code.error().text(), "Secreto TOTP inválido (no es base32)");
    }
}

// One symbol carries five bits, less than a byte, so "A" is valid Base32 that yields no key and
// gets a different message from a bad character. "AE" is 00000 00100: the first eight bits make
// 0x01 and the last two are dropped.
TEST(Totp, SecretsWithoutAnyByteAreRefused) {
    // Each of these decodes to an empty key; a code made from it would match no authenticator.
    for (const char* secret : {"", "   ", " \t ", "A", "a", "========", "A=======", " a \n"}) {
        auto code = totp_code_for_secret(secret, at(1111111109));
        ASSERT_FALSE(code) << '"' << secret << '"';
        EXPECT_EQ(code.error().text(), "Secreto TOTP inválido (demasiado corto)") << '"' << secret << '"';
    }
    // Two symbols carry ten bits: one byte, enough for a key.
    EXPECT_EQ(totp_key_from_secret("AE"), std::vector<std::uint8_t>{0x01});
    EXPECT_TRUE(totp_code_for_secret("AE", at(59)));
}

TEST(Totp, SecondsRemainingAndStepBoundaries) {
    const struct {
        std::int64_t time;
        std::uint32_t remaining;
    } cases[] = {{0, 30}, {1, 29}, {29, 1}, {30, 30}, {59, 1}, {1111111110, 30}, {1111111139, 1}};
    // The expected value is 30 - time % 30: 59 gives 30 - 29 = 1, and a boundary gives 30, so the
    // result never reaches 0.
    for (const auto& c : cases) {
        auto code = totp_code_for_secret(kRfcSecret, at(c.time));
        ASSERT_TRUE(code);
        EXPECT_EQ(code->seconds_remaining, c.remaining) << c.time;
    }
    // One second before a boundary still shows the previous step's code.
    EXPECT_EQ(code_of(kRfcSecret, 1111111139), code_of(kRfcSecret, 1111111110));
    // 1111111140 is a multiple of 30, so the next step begins exactly there.
    EXPECT_NE(code_of(kRfcSecret, 1111111140), code_of(kRfcSecret, 1111111139));
    // Fractions of a second do not move the step.
    auto late = totp_code_for_secret(kRfcSecret, at(59) + std::chrono::milliseconds(999));
    ASSERT_TRUE(late);
    EXPECT_EQ(*late, (TotpCode{"287082", 1}));
}

// The instant one nanosecond before the epoch matters: a cast to seconds truncates toward zero and
// would make it 0, a valid time.
TEST(Totp, ClockBeforeTheEpochIsAnError) {
    for (SystemTime instant : {at(-1), at(0) - std::chrono::nanoseconds(1), at(-86400LL * 365)}) {
        auto code = totp_code_for_secret(kRfcSecret, instant);
        ASSERT_FALSE(code);
        EXPECT_EQ(code.error(), VaultError::other(std::string(kClockBeforeEpoch)));
    }
}

TEST(Totp, JsonKeysInOrder) {
    EXPECT_EQ(to_json(TotpCode{"005924", 30}).dump(), R"({"code":"005924","seconds_remaining":30})");
}

// Returns nothing if the command cannot run, exits with an error or prints no line.
std::optional<std::string> run_oathtool(const std::string& secret, std::int64_t unix_seconds) {
    const std::string command =
        "oathtool --totp -b '" + secret + "' --now '@" + std::to_string(unix_seconds) + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    // pclose comes first in the condition so that the pipe is closed and the child reaped even
    // when nothing was read.
    if (pclose(pipe) != 0 || !read) return std::nullopt;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Random secrets of several lengths (beyond 64 bytes the key is hashed first) at random instants.
TEST(Totp, AgreesWithOathtool) {
    // A known secret probes for the tool. Once that works, a later failure to run it is an error,
    // not a skip.
    if (!run_oathtool(kRfcSecret, 59)) GTEST_SKIP() << "oathtool is not installed";
    // The fixed seed gives the same secrets and instants on each run.
    std::mt19937_64 random(20261215);
    // 64 and 65 lie on either side of the hashing limit; 1, 32 and 64 are not multiples of five,
    // so their Base32 ends in a partial group.
    for (std::size_t length : {1, 10, 20, 32, 64, 65, 100}) {
        std::vector<std::uint8_t> key(length);
        for (auto& byte : key) byte = static_cast<std::uint8_t>(random());
        const std::string secret = base32_encode(key);
        for (int draw = 0; draw < 3; ++draw) {
            // Staying below 4000000000 seconds keeps the instant within the range of a nanosecond
            // clock.
            const auto time = static_cast<std::int64_t>(random() % 4000000000ULL);
            auto expected = run_oathtool(secret, time);
            ASSERT_TRUE(expected) << secret;
            EXPECT_EQ(code_of(secret, time), *expected) << secret << " at " << time;
        }
    }
}

class VaultTotpTest : public testing::StoreTest {
  protected:
    // The secret is stored without a check of its form: Failures saves one that is not Base32 and
    // meets the error only when it asks for a code.
    std::int64_t add_with_secret(const std::string& secret) {
        EntryInput input;
        input.title = "con TOTP";
        input.category = "General";
        input.totp_secret = secret;
        return add(input);
    }
};

TEST_F(VaultTotpTest, CodeOfTheStoredSecretAtTheGivenInstant) {
    const std::int64_t id = add_with_secret("gezd gnbv gy3t qojq gezd gnbv gy3t qojq");
    auto code = vault.totp_code(id, at(1234567890));
    ASSERT_TRUE(code) << code.error().text();
    EXPECT_EQ(*code, (TotpCode{"005924", 30}));
    // An entry in the trash still has its code.
    sql("UPDATE entries SET is_deleted=1 WHERE id=" + std::to_string(id));
    EXPECT_EQ(vault.totp_code(id, at(59)), (TotpCode{"287082", 1}));
}

// The code depends on when the test runs, so only its form is checked: six digits and 1 to 30
// seconds left.
TEST_F(VaultTotpTest, SystemClockGivesAWellFormedCode) {
    const std::int64_t id = add_with_secret(kRfcSecret);
    auto code = vault.totp_code(id);
    ASSERT_TRUE(code) << code.error().text();
    EXPECT_EQ(code->code.size(), 6u);
    EXPECT_EQ(code->code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_GE(code->seconds_remaining, 1u);
    EXPECT_LE(code->seconds_remaining, 30u);
}

TEST_F(VaultTotpTest, Failures) {
    const std::int64_t without = add_titled("sin TOTP");
    const std::int64_t not_base32 = add_with_secret("GEZD-GNBV");
    const std::int64_t foreign = add_with_secret(kRfcSecret);
    // Written with raw SQL because add_entry would seal the secret with the installed key. This
    // text is sealed with another key, so decrypting it must fail.
    sql("UPDATE entries SET totp_secret='" + seal(kRfcSecret, testing::test_key(9)) +
        "' WHERE id=" + std::to_string(foreign));

    // The kind separates an unusable or absent secret, a failed decryption and a missing row; 9999
    // is an id the test never creates.
    const struct {
        std::int64_t id;
        VaultError::Kind kind;
        std::string text;
    } cases[] = {
        {without, VaultError::Kind::Other, "Esta entrada no tiene TOTP configurado"},
        {not_base32, VaultError::Kind::Other, "Secreto TOTP inválido (no es base32)"},
        {foreign, VaultError::Kind::Crypto,
         "Error de cifrado: Descifrado fallido — contraseña incorrecta o datos corruptos"},
        {9999, VaultError::Kind::Db, "Error de base de datos: Query returned no rows"},
    };
    for (const auto& c : cases) {
        auto code = vault.totp_code(c.id, at(59));
        ASSERT_FALSE(code) << c.id;
        EXPECT_EQ(code.error().kind(), c.kind) << c.id;
        EXPECT_EQ(code.error().text(), c.text) << c.id;
    }

    vault.clear_key();
    // This entry failed to decrypt above. Getting the locked message now shows that the lock is
    // checked before any decryption.
    auto locked = vault.totp_code(foreign, at(59));
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error().text(), "El vault está bloqueado");
}

}  // namespace
}  // namespace tolvarium
