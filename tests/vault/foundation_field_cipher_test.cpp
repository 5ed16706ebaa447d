#include <gtest/gtest.h>

#include "helpers/vault_fixture.hpp"
#include "support/base64.hpp"
#include "support/crypto/secure_random.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"

#include <openssl/evp.h>

namespace tolvarium {
namespace {

using testing::test_key;

std::string hex(std::span<const std::uint8_t> bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

TEST(FieldCipher, StoredFormIsBase64OfNonceCiphertextAndTag) {
    const auto key = test_key(1);
    for (const std::string& plain : std::vector<std::string>{"a", "contraseña", std::string(1000, 'x')}) {
        auto field = encrypt_field(plain, key);
        ASSERT_TRUE(field);
        auto raw = base64_decode(*field);
        ASSERT_TRUE(raw) << "not canonical Base64: " << *field;
        EXPECT_EQ(raw->size(), 12 + plain.size() + 16);
        auto back = decrypt_field(*field, key);
        ASSERT_TRUE(back) << back.error();
        EXPECT_EQ(*back, plain);
    }
}

TEST(FieldCipher, OneCharacterTakesFortyBase64Characters) {
    auto field = encrypt_field("z", test_key());
    ASSERT_TRUE(field);
    EXPECT_EQ(field->size(), 40u);
    EXPECT_TRUE(field->ends_with("=") && !field->ends_with("=="));
}

TEST(FieldCipher, EmptyStaysEmptyUnderAnyKey) {
    EXPECT_EQ(encrypt_field("", test_key(1)).value(), "");
    EXPECT_EQ(decrypt_field("", test_key(2)).value(), "");
}

TEST(FieldCipher, EveryEncryptionUsesAFreshNonce) {
    const auto key = test_key();
    auto a = encrypt_field("same text", key).value();
    auto b = encrypt_field("same text", key).value();
    EXPECT_NE(a, b);
    EXPECT_EQ(decrypt_field(a, key).value(), "same text");
    EXPECT_EQ(decrypt_field(b, key).value(), "same text");
}

std::string base64_of_length(std::size_t n) {
    std::vector<std::uint8_t> bytes(n, 0x41);
    return base64_encode(bytes);
}

struct Refusal {
    std::string field;
    std::string message;
};

TEST(FieldCipher, RefusesDamagedFieldsWithTheirMessages) {
    const auto key = test_key(1);
    const std::string good = encrypt_field("secret", key).value();
    std::string unpadded = encrypt_field("x", key).value();
    while (unpadded.ends_with("=")) unpadded.pop_back();
    std::string flipped = good;
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A';

    const std::vector<Refusal> cases = {
        {base64_of_length(11), "Ciphertext demasiado corto"},
        {base64_of_length(12), std::string(kDecryptFailed)},
        {base64_of_length(27), std::string(kDecryptFailed)},
        {encrypt_field("secret", test_key(2)).value(), std::string(kDecryptFailed)},  // another key
        {flipped, std::string(kDecryptFailed)},                                         // damaged body
        {unpadded, "Invalid padding"},  // the decoder speaks, not the cipher
        {"not base64!", "Invalid symbol 32, offset 3."},
    };
    for (const auto& c : cases) {
        auto r = decrypt_field(c.field, key);
        ASSERT_FALSE(r) << c.field;
        EXPECT_EQ(r.error(), c.message) << c.field;
    }
}

TEST(FieldCipher, NonceAndTagOfAnEmptyPlaintextDecryptToEmpty) {
    // The program never writes this form (empty text is stored empty), but a peer may: build it
    // with the cipher library directly.
    const auto key = test_key(3);
    FieldCipher cipher(key);
    std::uint8_t nonce[12];
    fill_random(nonce);
    std::vector<std::uint8_t> raw(nonce, nonce + 12);
    raw.resize(28);
    {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int len = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce);
        EVP_EncryptFinal_ex(ctx, raw.data() + 12, &len);
        EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, raw.data() + 12);
        EVP_CIPHER_CTX_free(ctx);
    }
    auto r = cipher.decrypt(base64_encode(raw));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "");
}

TEST(FieldCipher, PlaintextThatIsNotUtf8IsRefusedWithTheDecodersMessage) {
    const auto key = test_key(4);
    std::uint8_t nonce[12] = {};
    const unsigned char bad[] = {'o', 'k', 0xC3, 0x28};
    std::vector<std::uint8_t> raw(nonce, nonce + 12);
    raw.resize(12 + sizeof bad + 16);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key.bytes().data(), nonce);
    EVP_EncryptUpdate(ctx, raw.data() + 12, &len, bad, sizeof bad);
    EVP_EncryptFinal_ex(ctx, raw.data() + 12 + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, raw.data() + 12 + sizeof bad);
    EVP_CIPHER_CTX_free(ctx);
    auto r = decrypt_field(base64_encode(raw), key);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "invalid utf-8 sequence of 1 bytes from index 2");
}

// Reference values from an independent PBKDF2-HMAC-SHA256 implementation, 600000 iterations.
TEST(VaultKey, DerivationMatchesKnownAnswers) {
    auto key = derive_vault_key("contraseña maestra", "AAECAwQFBgcICQoLDA0ODw==");
    ASSERT_TRUE(key);
    EXPECT_EQ(hex(key->bytes()), "557b6cf33a991b9911a8f2d851204041c56ed7e87c8f01fefac4046ccfd516d6");

    // Any decoded salt length is accepted, not only 16 bytes.
    const std::uint8_t short_salt[] = {0, 1, 2};
    EXPECT_EQ(hex(derive_key_from_salt("x", short_salt).bytes()),
              "6436654d79fa43b9c30a17b263dfcaa731e849cadbff65dd54c0fe6158fe9512");
}

TEST(VaultKey, SaltThatIsNotBase64FailsAsCipherError) {
    auto key = derive_vault_key("pw", "AAEC*wQF");
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().kind(), VaultError::Kind::Crypto);
    EXPECT_EQ(key.error().text(), "Error de cifrado: Invalid symbol 42, offset 4.");
}

}  // namespace
}  // namespace tolvarium
