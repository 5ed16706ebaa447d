// One FieldCipher reused over many fields, as the lists use it: in-place decryption and the
// decoder's verdict on damaged text must be exactly those of a fresh, one-off decryption.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "helpers/vault_fixture.hpp"
#include "support/base64.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium {
namespace {

using testing::test_key;

TEST(FieldCipherReuse, InPlaceReplacesWhatDecryptsAndKeepsWhatDoesNot) {
    const auto key = test_key(5);
    FieldCipher cipher(key);
    std::string unpadded = encrypt_field("x", key).value();
    while (unpadded.ends_with("=")) unpadded.pop_back();

    struct Case {
        std::string stored;
        bool decrypts;
        std::string shown;  // what the field holds afterwards
    };
    const std::string other_key = encrypt_field("ajena", test_key(6)).value();
    const std::string not_text = encrypt_field("\xff no es texto", key).value();
    const std::vector<Case> cases = {
        {encrypt_field("título ñ", key).value(), true, "título ñ"},
        {encrypt_field(std::string(500, 'n'), key).value(), true, std::string(500, 'n')},
        {"", true, ""},
        {"texto en claro", false, "texto en claro"},
        {other_key, false, other_key},
        {unpadded, false, unpadded},
        {base64_encode(std::string(11, 'A')), false, base64_encode(std::string(11, 'A'))},
        {not_text, false, not_text},
        {encrypt_field("después de fallos", key).value(), true, "después de fallos"},
    };
    for (const auto& c : cases) {
        std::string field = c.stored;
        EXPECT_EQ(cipher.decrypt_in_place(field), c.decrypts) << c.stored;
        EXPECT_EQ(field, c.shown) << c.stored;
        // The same verdict as a one-off decryption of the same text.
        auto once = decrypt_field(c.stored, key);
        EXPECT_EQ(once.has_value(), c.decrypts) << c.stored;
        if (once) {
            EXPECT_EQ(*once, c.shown);
        }
        // Straight into a caller's buffer: the same verdict, and nothing of a plaintext that was
        // refused is left behind in it.
        std::string room(FieldCipher::plaintext_capacity(c.stored), '#');
        const auto size = cipher.decrypt_to(c.stored, room.data());
        ASSERT_EQ(size.has_value(), c.decrypts) << c.stored;
        if (size) {
            EXPECT_EQ(room.substr(0, *size), c.shown);
        } else {
            EXPECT_EQ(room.find_first_not_of(std::string("#\0", 2)), std::string::npos) << c.stored;
        }
    }
}

TEST(FieldCipherReuse, RoundTripsEveryPaddingOfEveryLength) {
    const auto key = test_key(7);
    FieldCipher cipher(key);
    for (std::size_t n = 1; n <= 70; ++n) {
        std::string plain;
        for (std::size_t i = 0; i < n; ++i) plain.push_back(static_cast<char>('a' + (i * 7 + n) % 26));
        std::string field = cipher.encrypt(plain).value();
        ASSERT_TRUE(cipher.decrypt_in_place(field)) << n;
        EXPECT_EQ(field, plain);
    }
}

// Every one-symbol change, removal and addition of a stored field: where the strict decoder
// refuses the text, the cipher reports the decoder's own message; where it accepts it, the bytes
// changed and the tag check refuses them. Nothing non-canonical ever gets past the decoder.
TEST(FieldCipherReuse, DamagedTextGetsTheStrictDecodersVerdict) {
    const auto key = test_key(8);
    FieldCipher cipher(key);
    std::vector<std::string> damaged;
    for (const std::string plain : {"a", "ab", "abc"}) {  // one, two and no padding symbols
        const std::string good = encrypt_field(plain, key).value();
        for (std::size_t i = 0; i < good.size(); ++i) {
            for (const char c : std::string("=A/+-_ \nzQg")) {
                if (good[i] == c) continue;
                std::string t = good;
                t[i] = c;
                damaged.push_back(t);
            }
            damaged.push_back(good.substr(0, i) + good.substr(i + 1));
        }
        damaged.push_back(good + "=");
        damaged.push_back(good + "AAAA");
        damaged.push_back(good + "====");
    }
    damaged.push_back("====");
    damaged.push_back("A===");
    for (const auto& text : damaged) {
        auto strict = base64_decode(text);
        auto r = cipher.decrypt(text);
        ASSERT_FALSE(r) << text;
        if (!strict) {
            EXPECT_EQ(r.error(), strict.error()) << text;
        } else {
            EXPECT_TRUE(r.error() == kDecryptFailed || r.error() == "Ciphertext demasiado corto") << text << ": "
                                                                                                 << r.error();
        }
        std::string room(FieldCipher::plaintext_capacity(text), '\0');
        EXPECT_EQ(cipher.decrypt_to(text, room.data()), std::nullopt) << text;
        std::string in_place = text;
        EXPECT_FALSE(cipher.decrypt_in_place(in_place)) << text;
        EXPECT_EQ(in_place, text);
    }
}

// Sealing many fields into one reused text, as an import does: each result is a whole field of
// its own (nothing left over from a longer one before it), reads back to its plaintext, and has a
// nonce no other field got, across the refills of the nonce supply too.
TEST(FieldCipherReuse, SealingIntoOneTextGivesEachFieldItsOwnNonce) {
    const auto key = test_key(8);
    FieldCipher cipher(key);
    std::string field;
    std::set<std::string> nonces;
    constexpr int kFields = 300;
    for (int i = 0; i < kFields; ++i) {
        // Long and short in turn, so that a short field is written over a longer one's storage.
        const std::string plain = i % 2 == 0 ? std::string(90, static_cast<char>('a' + i % 26)) : std::to_string(i);
        ASSERT_TRUE(cipher.encrypt_into(plain, field)) << i;
        EXPECT_EQ(decrypt_field(field, key).value(), plain) << i;
        const auto raw = base64_decode(field).value();
        ASSERT_EQ(raw.size(), 12 + plain.size() + 16) << i;
        nonces.insert(std::string(raw.begin(), raw.begin() + 12));
    }
    EXPECT_EQ(nonces.size(), static_cast<std::size_t>(kFields));
    // The empty text stays empty, also written over a sealed one.
    ASSERT_TRUE(cipher.encrypt_into("", field));
    EXPECT_EQ(field, "");
}

}  // namespace
}  // namespace tolvarium
