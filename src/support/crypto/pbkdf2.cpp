#include "support/crypto/pbkdf2.hpp"

// Two paths for the iterations. Where the CPU has the x86 SHA instructions, our own loop keeps the
// whole iteration in registers. Elsewhere SHA256_Transform, OpenSSL's bare block function, does
// each compression: deprecated in OpenSSL 3 for general use but still exported, and without the
// digest API's per-call bookkeeping, which would cost more than the compression itself.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__x86_64__) && defined(__GNUC__)
#define TOLVARIUM_HAVE_SHA_INSTRUCTIONS 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define TOLVARIUM_HAVE_SHA_INSTRUCTIONS 0
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#endif

namespace tolvarium {
namespace {

constexpr std::size_t kBlockSize = SHA256_CBLOCK;          // 64
constexpr std::size_t kDigestSize = SHA256_DIGEST_LENGTH;  // 32
constexpr std::size_t kWords = kDigestSize / 4;

#if defined(__SSE2__)
// Byte order of each 32-bit lane reversed, with SSE2 only (the x86-64 baseline).
__m128i swap_lanes(__m128i x) {
    x = _mm_or_si128(_mm_slli_epi16(x, 8), _mm_srli_epi16(x, 8));
    x = _mm_shufflelo_epi16(x, 0xB1);
    return _mm_shufflehi_epi16(x, 0xB1);
}
#endif

// Writes the eight state words as the 32 big-endian bytes of a digest. The block function reads
// its input 16 bytes at a time; writing it with 16-byte stores lets those loads take the data
// straight from the store buffer instead of stalling on four narrower stores each.
void store_be(unsigned char* out, const SHA_LONG* words) {
#if defined(__SSE2__)
    static_assert(sizeof(SHA_LONG) == 4);
    const auto* in = reinterpret_cast<const __m128i*>(words);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), swap_lanes(_mm_loadu_si128(in)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), swap_lanes(_mm_loadu_si128(in + 1)));
#else
    for (std::size_t i = 0; i < kWords; ++i) {
        const std::uint32_t w = __builtin_bswap32(static_cast<std::uint32_t>(words[i]));
        std::memcpy(out + 4 * i, &w, 4);
    }
#endif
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

// U_1 = HMAC(P, S || INT(i)): left in w.inner_block (as bytes, with the padding of a digest block
// in place) and in w.sum (as words). Once per output block, so the digest API is fine here.
void first_round(Workspace& w, std::span<const std::uint8_t> salt, std::uint32_t index) {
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
}

// U_2 ... U_c folded into w.sum on OpenSSL's block function: two compressions per iteration and
// nothing else, the keys' states restored by copying eight words and the blocks keeping their
// padding.
void iterate_with_block_function(Workspace& w, std::uint32_t iterations) {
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

#if TOLVARIUM_HAVE_SHA_INSTRUCTIONS
// The same iterations on the x86 SHA instructions, with everything kept in registers: the state
// stays in the instructions' ABEF/CDGH layout, and a digest becomes the next message by four
// shuffles, without the byte swaps and memory round trips the block function's interface needs.

bool cpu_has_sha_instructions() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSSE3) || !(c & bit_SSE4_1)) return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
    return (b & bit_SHA) != 0;
}

alignas(16) constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

#define TOLVARIUM_SHA_TARGET __attribute__((target("sha,sse4.1"), always_inline)) inline

// Eight state words (A..D, E..H in lanes 0..3) into the instructions' layout: ABEF and CDGH.
TOLVARIUM_SHA_TARGET void words_to_state(__m128i abcd, __m128i efgh, __m128i& abef, __m128i& cdgh) {
    const __m128i cdab = _mm_shuffle_epi32(abcd, 0xB1);
    const __m128i hgfe = _mm_shuffle_epi32(efgh, 0x1B);
    abef = _mm_alignr_epi8(cdab, hgfe, 8);
    cdgh = _mm_blend_epi16(hgfe, cdab, 0xF0);
}

// Back again: the digest's words A..D and E..H, which are also the next message's W0..W7.
TOLVARIUM_SHA_TARGET void state_to_words(__m128i abef, __m128i cdgh, __m128i& abcd, __m128i& efgh) {
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    abcd = _mm_blend_epi16(feba, dchg, 0xF0);
    efgh = _mm_alignr_epi8(dchg, feba, 8);
}

// One compression of the 16 message words w0..w3 (four per register, W0 in lane 0). Each later
// message word is computed while the rounds before it run, as the SHA unit is shared by both:
// computing the whole schedule first would hold the rounds back.
TOLVARIUM_SHA_TARGET void compress(__m128i& abef, __m128i& cdgh, __m128i w0, __m128i w1, __m128i w2, __m128i w3) {
    const __m128i start_abef = abef;
    const __m128i start_cdgh = cdgh;
    __m128i w[16] = {w0, w1, w2, w3};
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
        __m128i msg = _mm_add_epi32(w[i], _mm_load_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * i)));
        cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg);
        msg = _mm_shuffle_epi32(msg, 0x0E);
        abef = _mm_sha256rnds2_epu32(abef, cdgh, msg);
        if (i >= 3 && i < 15) {
            const int n = i + 1;
            const __m128i sum =
                _mm_add_epi32(_mm_sha256msg1_epu32(w[n - 4], w[n - 3]), _mm_alignr_epi8(w[n - 1], w[n - 2], 4));
            w[n] = _mm_sha256msg2_epu32(sum, w[n - 1]);
        }
    }
    abef = _mm_add_epi32(abef, start_abef);
    cdgh = _mm_add_epi32(cdgh, start_cdgh);
}

__attribute__((target("sha,sse4.1"))) void iterate_with_sha_instructions(Workspace& w, std::uint32_t iterations) {
    __m128i inner_abef, inner_cdgh, outer_abef, outer_cdgh;
    const auto* inner_h = reinterpret_cast<const __m128i*>(w.inner_key.h);
    const auto* outer_h = reinterpret_cast<const __m128i*>(w.outer_key.h);
    words_to_state(_mm_loadu_si128(inner_h), _mm_loadu_si128(inner_h + 1), inner_abef, inner_cdgh);
    words_to_state(_mm_loadu_si128(outer_h), _mm_loadu_si128(outer_h + 1), outer_abef, outer_cdgh);

    // W8..W15 of a message made of a 64-byte key block and a 32-byte digest: 0x80, zeros, 768.
    const __m128i pad_lo = _mm_setr_epi32(static_cast<int>(0x80000000u), 0, 0, 0);
    const __m128i pad_hi = _mm_setr_epi32(0, 0, 0, 0x300);

    auto* sum = reinterpret_cast<__m128i*>(w.sum);
    __m128i abcd = _mm_loadu_si128(sum);
    __m128i efgh = _mm_loadu_si128(sum + 1);
    __m128i sum_abcd = abcd;
    __m128i sum_efgh = efgh;
    for (std::uint32_t j = 1; j < iterations; ++j) {
        __m128i abef = inner_abef, cdgh = inner_cdgh;
        compress(abef, cdgh, abcd, efgh, pad_lo, pad_hi);
        state_to_words(abef, cdgh, abcd, efgh);
        abef = outer_abef;
        cdgh = outer_cdgh;
        compress(abef, cdgh, abcd, efgh, pad_lo, pad_hi);
        state_to_words(abef, cdgh, abcd, efgh);
        sum_abcd = _mm_xor_si128(sum_abcd, abcd);
        sum_efgh = _mm_xor_si128(sum_efgh, efgh);
    }
    _mm_storeu_si128(sum, sum_abcd);
    _mm_storeu_si128(sum + 1, sum_efgh);
}

#undef TOLVARIUM_SHA_TARGET
#endif  // TOLVARIUM_HAVE_SHA_INSTRUCTIONS

// The iteration loops may spill intermediate values to their stack frames, which are gone but not
// overwritten once they return. A frame of this size laid over the same addresses clears them.
__attribute__((noinline)) void wipe_released_stack() {
    unsigned char area[4096];
    OPENSSL_cleanse(area, sizeof area);
}

}  // namespace

bool pbkdf2_has_sha_instructions() {
#if TOLVARIUM_HAVE_SHA_INSTRUCTIONS
    static const bool present = cpu_has_sha_instructions();
    return present;
#else
    return false;
#endif
}

void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out, Pbkdf2Engine engine) {
    if (iterations == 0) throw std::invalid_argument("PBKDF2 needs at least one iteration");
    if (out.empty()) return;
    [[maybe_unused]] const bool sha_instructions =
        engine != Pbkdf2Engine::block_function && pbkdf2_has_sha_instructions();

    Workspace w;
    prepare_keys(w, password);
    std::uint32_t index = 1;
    for (std::size_t done = 0; done < out.size(); done += kDigestSize, ++index) {
        first_round(w, salt, index);
#if TOLVARIUM_HAVE_SHA_INSTRUCTIONS
        if (sha_instructions)
            iterate_with_sha_instructions(w, iterations);
        else
#endif
            iterate_with_block_function(w, iterations);
        store_be(w.inner_block, w.sum);
        const std::size_t n = std::min(kDigestSize, out.size() - done);
        std::memcpy(out.data() + done, w.inner_block, n);
    }
    wipe_released_stack();
}

void pbkdf2_hmac_sha256(std::string_view password, std::span<const std::uint8_t> salt, std::uint32_t iterations,
                        std::span<std::uint8_t> out) {
    pbkdf2_hmac_sha256(password, salt, iterations, out, Pbkdf2Engine::automatic);
}

}  // namespace tolvarium
