#include "vault/field_cipher.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <vector>

#include "support/base64.hpp"
#include "support/secure_random.hpp"
#include "support/utf8.hpp"

namespace tolvarium {
namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// AES-GCM's limit on one message (2^36 - 32 bytes, NIST SP 800-38D).
constexpr std::uint64_t kMaxPlaintext = (std::uint64_t{1} << 36) - 32;

std::string openssl_error(const char* fallback) {
    const unsigned long code = ERR_get_error();
    if (code == 0) return fallback;
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    return buf;
}

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

}  // namespace

struct FieldCipher::Contexts {
    CtxPtr enc{EVP_CIPHER_CTX_new()};
    CtxPtr dec{EVP_CIPHER_CTX_new()};
};

FieldCipher::FieldCipher(const SecretKey& key) : ctx_(std::make_unique<Contexts>()) {
    // The key schedule is computed once here; each field only sets its nonce.
    EVP_EncryptInit_ex(ctx_->enc.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nullptr);
    EVP_DecryptInit_ex(ctx_->dec.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nullptr);
}

FieldCipher::~FieldCipher() = default;

std::expected<std::string, std::string> FieldCipher::encrypt(std::string_view plaintext) {
    if (plaintext.empty()) return std::string();
    if (plaintext.size() > kMaxPlaintext) return std::unexpected("aead::Error");

    std::vector<std::uint8_t> out(kNonceSize + plaintext.size() + kTagSize);
    fill_random(std::span(out.data(), kNonceSize));
    EVP_CIPHER_CTX* c = ctx_->enc.get();
    int len = 0;
    if (EVP_EncryptInit_ex(c, nullptr, nullptr, nullptr, out.data()) != 1 ||
        EVP_EncryptUpdate(c, out.data() + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(c, out.data() + kNonceSize + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + plaintext.size()) != 1) {
        return std::unexpected(openssl_error("aead::Error"));
    }
    return base64_encode(out);
}

std::expected<std::string, std::string> FieldCipher::decrypt(std::string_view field) {
    if (field.empty()) return std::string();
    auto raw = base64_decode(field);
    if (!raw) return std::unexpected(raw.error());
    const auto& bytes = *raw;
    if (bytes.size() < kNonceSize) return std::unexpected("Ciphertext demasiado corto");
    if (bytes.size() < kNonceSize + kTagSize) return std::unexpected(std::string(kDecryptFailed));

    const std::size_t body = bytes.size() - kNonceSize - kTagSize;
    std::string plain(body, '\0');
    std::uint8_t tag[kTagSize];
    std::copy(bytes.end() - kTagSize, bytes.end(), tag);
    EVP_CIPHER_CTX* c = ctx_->dec.get();
    int len = 0;
    // GCM's tag check inside OpenSSL compares in constant time.
    const bool ok =
        EVP_DecryptInit_ex(c, nullptr, nullptr, nullptr, bytes.data()) == 1 &&
        EVP_DecryptUpdate(c, reinterpret_cast<unsigned char*>(plain.data()), &len, bytes.data() + kNonceSize,
                          static_cast<int>(body)) == 1 &&
        EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, kTagSize, tag) == 1 &&
        EVP_DecryptFinal_ex(c, reinterpret_cast<unsigned char*>(plain.data()) + len, &len) == 1;
    if (!ok) {
        ERR_clear_error();
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::unexpected(std::string(kDecryptFailed));
    }
    if (auto fault = utf8_fault(plain)) return std::unexpected(*fault);
    return plain;
}

std::expected<std::string, std::string> encrypt_field(std::string_view plaintext, const SecretKey& key) {
    if (plaintext.empty()) return std::string();
    return FieldCipher(key).encrypt(plaintext);
}

std::expected<std::string, std::string> decrypt_field(std::string_view field, const SecretKey& key) {
    if (field.empty()) return std::string();
    return FieldCipher(key).decrypt(field);
}

}  // namespace tolvarium
