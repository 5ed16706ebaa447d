// The cost of one vault-key derivation (600000 iterations of PBKDF2-HMAC-SHA256), against the
// general-purpose library routine with the same inputs and against the bare compressions it cannot
// do without: two SHA-256 blocks per iteration.

#include <benchmark/benchmark.h>

// The bare block function is what the floor is made of; see support/crypto/pbkdf2.cpp.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "common/reference.hpp"
#include "support/crypto/pbkdf2.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::bench {
namespace {

constexpr std::string_view kPassword = "correct horse battery staple";
constexpr std::string_view kSaltBase64 = "AAECAwQFBgcICQoLDA0ODw==";  // 16 bytes 00..0f
constexpr std::array<std::uint8_t, 16> kSalt = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

void BM_DeriveVaultKey(benchmark::State& state) {
    for (auto _ : state) {
        auto key = derive_vault_key(kPassword, kSaltBase64);
        benchmark::DoNotOptimize(key);
    }
    judge_against(state, "BM_Sha256Floor", Target::at_most, 1.25);
}

// The portable path (OpenSSL's block function per compression), which machines without SHA
// instructions run.
void BM_Pbkdf2BlockFunction(benchmark::State& state) {
    std::array<std::uint8_t, 32> out{};
    for (auto _ : state) {
        pbkdf2_hmac_sha256(kPassword, kSalt, kVaultKdfIterations, out, Pbkdf2Engine::block_function);
        benchmark::DoNotOptimize(out);
    }
    judge_against(state, "BM_Sha256Floor");
}

void BM_OpenSSLPbkdf2(benchmark::State& state) {
    std::array<std::uint8_t, 32> out{};
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC(kPassword.data(), static_cast<int>(kPassword.size()), kSalt.data(),
                          static_cast<int>(kSalt.size()), static_cast<int>(kVaultKdfIterations), EVP_sha256(),
                          static_cast<int>(out.size()), out.data());
        benchmark::DoNotOptimize(out);
    }
    judge_against(state, "BM_DeriveVaultKey", Target::at_least, 2.5);
}

// 1200000 compressions in one dependent chain, as in the derivation: each needs the previous state.
void BM_Sha256Floor(benchmark::State& state) {
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    std::array<unsigned char, SHA256_CBLOCK> block{};
    block[0] = 0x5a;
    for (auto _ : state) {
        for (std::uint32_t i = 0; i < 2 * kVaultKdfIterations; ++i) SHA256_Transform(&ctx, block.data());
        benchmark::DoNotOptimize(ctx);
    }
}

BENCHMARK(BM_DeriveVaultKey)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_Pbkdf2BlockFunction)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_OpenSSLPbkdf2)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_Sha256Floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);

}  // namespace
}  // namespace tolvarium::bench

BENCHMARK_MAIN();
