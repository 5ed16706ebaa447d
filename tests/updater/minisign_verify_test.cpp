// The signature check on its own: every way a signature file can be wrong.

#include "platform/updater/minisign_verify.hpp"

#include <gtest/gtest.h>

#include "standins/minisign.hpp"
#include "support/base64.hpp"

namespace tolvarium {
namespace {

// Test cases append to this text or cut it short to stand for a package that no longer matches its
// signature.
const std::string kPackage = "the package bytes\n";

// Splits text that ends in a newline and drops the newlines: "a\nb\n" gives {"a", "b"}, with no
// empty element at the end, so join() rebuilds the same text.
std::vector<std::string> lines(const std::string& file) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < file.size()) {
        std::size_t end = file.find('\n', start);
        out.push_back(file.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += part + "\n";
    return out;
}

// The signature file with one byte of its decoded line `line` flipped at `offset`.
std::string flip(const std::string& file, std::size_t line, std::size_t offset) {
    auto parts = lines(file);
    auto raw = *base64_decode(parts[line]);
    raw[offset] ^= 0x01;
    parts[line] = base64_encode(raw);
    return join(parts);
}

TEST(MinisignVerify, AcceptsBothFormsFromTheTrustedKey) {
    standins::MinisignKey key;
    // The key is passed as Base64 of the whole key file, whose own key line is Base64 too, so
    // there are two layers to decode.
    const std::string pub = base64_encode(key.public_key_file());
    EXPECT_TRUE(verify_minisign(kPackage, key.sign_file(kPackage, "p.tar.gz", 1700000000), pub));
    EXPECT_TRUE(verify_minisign(kPackage, key.sign_file(kPackage, "p.tar.gz", 1700000000, true), pub));
    // Line ends written on another system are read too.
    std::string crlf;
    for (const auto& line : lines(key.sign_file(kPackage, "p.tar.gz", 1))) crlf += line + "\r\n";
    EXPECT_TRUE(verify_minisign(kPackage, crlf, pub));
}

TEST(MinisignVerify, RefusesEveryFaultWithItsText) {
    standins::MinisignKey key, other;
    const std::string pub = base64_encode(key.public_key_file());
    const std::string good = key.sign_file(kPackage, "p.tar.gz", 1700000000);
    auto parts = lines(good);
    auto with_comment = [&](const std::string& comment) {
        auto changed = parts;
        changed[2] = "trusted comment: " + comment;
        return join(changed);
    };
    // Changes the second algorithm byte: plain signatures begin with "Ed" and pre-hashed ones with
    // "ED", so 'x' is unknown while 'D' makes the verifier hash the package before checking.
    auto with_algorithm = [&](char second) {
        auto changed = parts;
        auto raw = *base64_decode(changed[1]);
        raw[1] = static_cast<std::uint8_t>(second);
        changed[1] = base64_encode(raw);
        return join(changed);
    };
    struct Case {
        const char* name;
        std::string bytes, signature, public_key, error;
    };
    // Malformed, wrong-key and mismatch faults must keep separate texts. A decoded signature line
    // holds 2 algorithm bytes, an 8-byte key id and the 64-byte signature, so offset 20 hits the
    // signature itself; offsets 2 to 9 would change the key id instead. "Edshort" is valid Base64
    // content but has 7 bytes where a minisign public key has 42.
    const std::vector<Case> cases = {
        {"no signature", kPackage, "", pub, kUpdateUnsigned},
        {"not a signature file", kPackage, "hello\n", pub, kUpdateSignatureMalformed},
        {"three lines", kPackage, join({parts[0], parts[1], parts[2]}), pub, kUpdateSignatureMalformed},
        {"signature line not Base64", kPackage, join({parts[0], "***", parts[2], parts[3]}), pub, kUpdateSignatureMalformed},
        {"global signature missing", kPackage, join({parts[0], parts[1], parts[2], ""}), pub, kUpdateSignatureMalformed},
        {"unknown algorithm", kPackage, with_algorithm('x'), pub, kUpdateSignatureMalformed},
        {"signed by another key", kPackage, other.sign_file(kPackage, "p.tar.gz", 1), pub, kUpdateSignedByOtherKey},
        {"other key, pre-hashed", kPackage, other.sign_file(kPackage, "p.tar.gz", 1, true), pub, kUpdateSignedByOtherKey},
        {"tampered package", kPackage + "x", good, pub, kUpdateSignatureMismatch},
        {"truncated package", kPackage.substr(0, 5), good, pub, kUpdateSignatureMismatch},
        {"signature byte flipped", kPackage, flip(good, 1, 20), pub, kUpdateSignatureMismatch},
        {"plain signature read as pre-hashed", kPackage, with_algorithm('D'), pub, kUpdateSignatureMismatch},
        {"trusted comment changed", kPackage, with_comment("timestamp:1\tfile:evil.tar.gz"), pub, kUpdateSignatureMismatch},
        {"global signature flipped", kPackage, flip(good, 3, 0), pub, kUpdateSignatureMismatch},
        {"key not Base64", kPackage, good, "not base64", kUpdateKeyInvalid},
        {"key file without the key line", kPackage, good, base64_encode("untrusted comment: x\n"), kUpdateKeyInvalid},
        {"key of the wrong length", kPackage, good, base64_encode("untrusted comment: x\n" + base64_encode("Edshort") + "\n"),
         kUpdateKeyInvalid},
    };
    for (const Case& c : cases) {
        auto verified = verify_minisign(c.bytes, c.signature, c.public_key);
        // The assertion must come before error() is read, since a successful result holds no
        // error. It ends the test at the first fault that is accepted.
        ASSERT_FALSE(verified) << c.name;
        EXPECT_EQ(verified.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace tolvarium
