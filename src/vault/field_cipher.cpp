#include "vault/field_cipher.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <algorithm>
#include <array>
#include <vector>

#include "support/base64.hpp"
#include "support/crypto/secure_random.hpp"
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

constexpr std::array<std::int8_t, 256> make_reverse_alphabet() {
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto kReverseAlphabet = make_reverse_alphabet();

// The list's hot path: canonical padded Base64 decoded into `out`, reusing its storage. Answers
// false for every text that is not canonical (the strict decoder refuses exactly those), so that
// the caller can take the strict decoder's own message for it; never accepts more than it does.
bool decode_canonical(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.empty() || text.size() % 4 != 0) return false;
    const std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
    const std::size_t quads = text.size() / 4;
    out.resize(quads * 3 - padding);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t* o = out.data();
    auto symbol = [](unsigned char c) { return static_cast<std::int32_t>(kReverseAlphabet[c]); };
    for (std::size_t q = 0; q + 1 < quads; ++q, in += 4, o += 3) {
        const std::int32_t a = symbol(in[0]), b = symbol(in[1]), c = symbol(in[2]), d = symbol(in[3]);
        if ((a | b | c | d) < 0) return false;
        const std::uint32_t n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        o[0] = static_cast<std::uint8_t>(n >> 16);
        o[1] = static_cast<std::uint8_t>(n >> 8);
        o[2] = static_cast<std::uint8_t>(n);
    }
    const std::int32_t a = symbol(in[0]), b = symbol(in[1]);
    const std::int32_t c = padding == 2 ? 0 : symbol(in[2]);
    const std::int32_t d = padding >= 1 ? 0 : symbol(in[3]);
    if ((a | b | c | d) < 0) return false;
    // Canonical form: the bits of the last symbol that carry no byte are zero.
    if (padding == 2 && (b & 0x0F) != 0) return false;
    if (padding == 1 && (c & 0x03) != 0) return false;
    const std::uint32_t n = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
    o[0] = static_cast<std::uint8_t>(n >> 16);
    if (padding < 2) o[1] = static_cast<std::uint8_t>(n >> 8);
    if (padding < 1) o[2] = static_cast<std::uint8_t>(n);
    return true;
}

struct CtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

}  // namespace

// Nonces are drawn from the system generator this many at a time: asking it for 12 bytes costs
// more than encrypting a short field. They stay unique (each is handed out once and the generator
// never repeats) and need no secrecy, being stored beside the ciphertext.
constexpr std::size_t kNoncesPerDraw = 64;

struct FieldCipher::Contexts {
    CtxPtr enc{EVP_CIPHER_CTX_new()};
    CtxPtr dec{EVP_CIPHER_CTX_new()};
    std::array<std::uint8_t, kNonceSize * kNoncesPerDraw> nonces;
    std::size_t next_nonce = kNonceSize * kNoncesPerDraw;  // nothing drawn yet
    std::vector<std::uint8_t> raw;     // the decoded field: nonce, ciphertext, tag (nothing secret)
    std::vector<std::uint8_t> sealed;  // the same, of the last encryption, before its Base64
    std::string plain;              // the last plaintext, zeroed as soon as it is handed on

    ~Contexts() { OPENSSL_cleanse(plain.data(), plain.size()); }
};

FieldCipher::FieldCipher(const SecretKey& key) : ctx_(std::make_unique<Contexts>()) {
    // The key schedule is computed once here; each field only sets its nonce.
    EVP_EncryptInit_ex(ctx_->enc.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nullptr);
    EVP_DecryptInit_ex(ctx_->dec.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), nullptr);
}

FieldCipher::~FieldCipher() = default;

std::expected<std::string, std::string> FieldCipher::encrypt(std::string_view plaintext) {
    std::string out;
    if (auto sealed = encrypt_into(plaintext, out); !sealed) return std::unexpected(std::move(sealed.error()));
    return out;
}

std::expected<void, std::string> FieldCipher::encrypt_into(std::string_view plaintext, std::string& field) {
    field.clear();
    if (plaintext.empty()) return {};
    if (plaintext.size() > kMaxPlaintext) return std::unexpected("aead::Error");

    auto& out = ctx_->sealed;
    out.resize(kNonceSize + plaintext.size() + kTagSize);
    if (ctx_->next_nonce == ctx_->nonces.size()) {
        fill_random(ctx_->nonces);
        ctx_->next_nonce = 0;
    }
    std::copy_n(ctx_->nonces.data() + ctx_->next_nonce, kNonceSize, out.data());
    ctx_->next_nonce += kNonceSize;
    EVP_CIPHER_CTX* c = ctx_->enc.get();
    int len = 0;
    if (EVP_EncryptInit_ex(c, nullptr, nullptr, nullptr, out.data()) != 1 ||
        EVP_EncryptUpdate(c, out.data() + kNonceSize, &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(c, out.data() + kNonceSize + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, kTagSize, out.data() + kNonceSize + plaintext.size()) != 1) {
        return std::unexpected(openssl_error("aead::Error"));
    }
    base64_encode_into(out, field);
    return {};
}

std::optional<std::string> FieldCipher::decode(std::string_view field) {
    auto& bytes = ctx_->raw;
    if (!decode_canonical(field, bytes)) {
        auto strict = base64_decode(field);
        if (!strict) return strict.error();
        bytes = std::move(*strict);
    }
    if (bytes.size() < kNonceSize) return std::string("Ciphertext demasiado corto");
    if (bytes.size() < kNonceSize + kTagSize) return std::string(kDecryptFailed);
    return std::nullopt;
}

std::optional<std::string> FieldCipher::decrypt_decoded(char* out) {
    auto& bytes = ctx_->raw;
    const std::size_t body = bytes.size() - kNonceSize - kTagSize;
    auto* plain = reinterpret_cast<unsigned char*>(out);
    EVP_CIPHER_CTX* c = ctx_->dec.get();
    int len = 0;
    // GCM's tag check inside OpenSSL compares in constant time.
    const bool ok =
        EVP_DecryptInit_ex(c, nullptr, nullptr, nullptr, bytes.data()) == 1 &&
        EVP_DecryptUpdate(c, plain, &len, bytes.data() + kNonceSize, static_cast<int>(body)) == 1 &&
        EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, kTagSize, bytes.data() + kNonceSize + body) == 1 &&
        EVP_DecryptFinal_ex(c, plain + len, &len) == 1;
    if (!ok) {
        ERR_clear_error();
        OPENSSL_cleanse(out, body);
        return std::string(kDecryptFailed);
    }
    if (auto fault = utf8_fault(std::string_view(out, body))) {
        OPENSSL_cleanse(out, body);
        return fault;
    }
    return std::nullopt;
}

std::optional<std::string> FieldCipher::open(std::string_view field) {
    if (auto failure = decode(field)) return failure;
    auto& plain = ctx_->plain;
    plain.resize(ctx_->raw.size() - kNonceSize - kTagSize);
    if (auto failure = decrypt_decoded(plain.data())) {
        plain.clear();
        return failure;
    }
    return std::nullopt;
}

std::optional<std::size_t> FieldCipher::decrypt_to(std::string_view field, char* out) {
    if (field.empty()) return 0;
    if (decode(field) || decrypt_decoded(out)) return std::nullopt;
    return ctx_->raw.size() - kNonceSize - kTagSize;
}

void FieldCipher::wipe_plaintext() {
    OPENSSL_cleanse(ctx_->plain.data(), ctx_->plain.size());
    ctx_->plain.clear();
}

std::expected<std::string, std::string> FieldCipher::decrypt(std::string_view field) {
    if (field.empty()) return std::string();
    if (auto failure = decode(field)) return std::unexpected(std::move(*failure));
    // Straight into the text handed back: a backup's payload is megabytes, and a copy through the
    // working buffer (and its wiping) would go over them twice more.
    std::string out(ctx_->raw.size() - kNonceSize - kTagSize, '\0');
    if (auto failure = decrypt_decoded(out.data())) return std::unexpected(std::move(*failure));
    return out;
}

bool FieldCipher::decrypt_in_place(std::string& field) { return decrypt_into(field, field); }

bool FieldCipher::decrypt_into(std::string_view field, std::string& out) {
    if (field.empty()) {
        out.clear();
        return true;
    }
    // open() has read all of `field` before `out` is written, so the two may share storage.
    if (open(field)) return false;
    out.assign(ctx_->plain);
    wipe_plaintext();
    return true;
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
