#include "support/pbkdf2.hpp"

// SHA256_Transform (the bare block function) is deprecated in OpenSSL 3 for general use, but it is
// still exported and is the only public door to the CPU's SHA-256 instructions without the digest
// API's per-call bookkeeping, which costs more than the compression itself here.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tolvarium {
namespace {

constexpr std::size_t kBlockSize = SHA256_CBLOCK;          // 64
constexpr std::size_t kDigestSize = SHA256_DIGEST_LENGTH;  // 32
constexpr std::size_t kWords = kDigestSize / 4;

void store_be(unsigned char* out, const SHA_LONG* words) {
    for (std::size_t i = 0; i < kWords; ++i) {
        const std::uint32_t w = __builtin_bswap32(static_cast<std::uint32_t>(words[i]));
        std::memcpy(out + 4 * i, &w, 4);
    }
}

void load_be(SHA_LONG* words, const unsigned char* in) {
    for (std::size_t i = 0; i < kWords; ++i) {
        std::uint32_t w;
        std::memcpy(&w, in + 4 * i, 4);
        words[i] = __builtin_bswap32(w);
    }
}

// Turns a block whose first 32 bytes hold a digest into the final block of a message made of one
// 64-byte key block followed by that digest: 0x80, zeros, and the bit length 768 big-endian.
// Only the first 32 bytes change between iterations, so this is written once.
void write_digest_block_padding(unsigned char* block) {
    std::memset(block + kDigestSize, 0, kBlockSize - kDigestSize);
    block[kDigestSize] = 0x80;
    block[kBlockSize - 2] = 0x03;  // (64 + 32) * 8 = 0x0300
}

// Everything that holds key material during a derivation, in one place so that it is wiped once.
struct Workspace {
    SHA256_CTX inner_key;  // state after compressing key ^ ipad
    SHA256_CTX outer_key;  // state after compressing key ^ opad
    SHA256_CTX work;
    unsigned char key_block[kBlockSize];
    unsigned char inner_block[kBlockSize];  // U_{j-1} as the inner hash's last block
    unsigned char outer_block[kBlockSize];  // inner digest as the outer hash's last block
    SHA_LONG sum[kWords];                   // U_1 ^ ... ^ U_j as words

    ~Workspace() { OPENSSL_cleanse(this, sizeof *this); }
};

void prepare_keys(Workspace& w, std::string_view password) {
    std::memset(w.key_block, 0, kBlockSize);
    if (password.size() > kBlockSize) {
        SHA256_Init(&w.work);
        SHA256_Update(&w.work, password.data(), password.size());
        SHA256_Final(w.key_block, &w.work);
    } else {
        std::memcpy(w.key_block, password.data(), password.size());
    }
    for (auto& b : w.key_block) b ^= 0x36;
    SHA256_Init(&w.inner_key);
    SHA256_Update(&w.inner_key, w.key_block, kBlockSize);
    for (auto& b : w.key_block) b ^= 0x36 ^ 0x5c;
    SHA256_Init(&w.outer_key);
    SHA256_Update(&w.outer_key, w.key_block, kBlockSize);
}

// T_i = U_1 ^ ... ^ U_c with U_1 = HMAC(P, S || INT(i)) and U_j = HMAC(P, U_{j-1}); left in w.sum.
void derive_block(Workspace& w, std::span<const std::uint8_t> salt, std::uint32_t index, std::uint32_t iterations) {
    const unsigned char counter[4] = {static_cast<unsigned char>(index >> 24), static_cast<unsigned char>(index >> 16),
                                      static_cast<unsigned char>(index >> 8), static_cast<unsigned char>(index)};
    w.work = w.inner_key;
    SHA256_Update(&w.work, salt.data(), salt.size());
    SHA256_Update(&w.work, counter, sizeof counter);
    SHA256_Final(w.outer_block, &w.work);
    w.work = w.outer_key;
    SHA256_Update(&w.work, w.outer_block, kDigestSize);
    SHA256_Final(w.inner_block, &w.work);

    write_digest_block_padding(w.inner_block);
    write_digest_block_padding(w.outer_block);
    load_be(w.sum, w.inner_block);

    // Two compressions per iteration and nothing else: the keys' states are restored by copying
    // eight words, and the blocks keep their padding.
    for (std::uint32_t j = 1; j < iterations; ++j) {
        std::memcpy(w.work.h, w.inner_key.h, sizeof w.work.h);
        SHA256_Transform(&w.work, w.inner_block);
        store_be(w.outer_block, w.work.h);
        std::memcpy(w.work.h, w.outer_key.h, sizeof w.work.h);
        SHA256_Transform(&w.work, w.outer_block);
        store_be(w.inner_block, w.work.h);
        for (std::size_t k = 0; k < kWords; ++k) w.sum[k] ^= w.work.h[k];
    }
}

}  // namespace

void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out) {
    if (iterations == 0) throw std::invalid_argument("PBKDF2 needs at least one iteration");
    if (out.empty()) return;

    Workspace w;
    prepare_keys(w, password);
    std::uint32_t index = 1;
    for (std::size_t done = 0; done < out.size(); done += kDigestSize, ++index) {
        derive_block(w, salt, index, iterations);
        store_be(w.inner_block, w.sum);
        const std::size_t n = std::min(kDigestSize, out.size() - done);
        std::memcpy(out.data() + done, w.inner_block, n);
    }
}

}  // namespace tolvarium
