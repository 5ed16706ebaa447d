// How the vault's everyday work grows with its size: unlock, the main list and a search at 1 000,
// 10 000 and 100 000 entries, each through the program's own commands. The two smaller sizes are
// judged against the decrypt floor of the same size (reading the same rows and decrypting their
// six list fields, which any list has to do); the largest against the size below it, which is
// what the targets speak of: an unlock that does not grow with the vault (at most 1.3x the
// unlock of 1 000 entries) and lists that grow no faster than the entries (at most 12x for ten
// times as many).
//
// The unlock is the real command with the real 600 000-round derivation; its result is then put
// aside for the large vault's fixed key, under which the fixture's entries are stored. The first
// unlock of each file, before the measurement, is the one that scans it for fields in clear.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "commands/vault_commands.hpp"
#include "commands/vault_unlock.hpp"
#include "common/bound_vault.hpp"
#include "common/decrypt_floor.hpp"
#include "common/large_vault.hpp"
#include "common/reference.hpp"
#include "support/base64.hpp"
#include "vault/database_file.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::bench {
namespace {

constexpr const char* kMaster = "bench master password";
constexpr std::size_t kLargest = 100000;

void judge(benchmark::State& state, const char* family) {
    const auto n = state.range(0);
    if (n == static_cast<std::int64_t>(kLargest)) {
        const bool unlock = std::string_view(family) == "BM_ScaleUnlock";
        judge_against(state, fmt::format("{}/{}", family, unlock ? 1000 : n / 10), Target::at_most, unlock ? 1.3 : 12.0);
    } else {
        judge_against(state, fmt::format("BM_ScaleDecryptFloor/{}", n));
    }
}

void BM_ScaleDecryptFloor(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    std::size_t plaintext_bytes = 0;
    for (auto _ : state) plaintext_bytes += decrypt_list_rows(large);
    benchmark::DoNotOptimize(plaintext_bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (state.range(0) == static_cast<std::int64_t>(kLargest)) {
        judge_against(state, "BM_ScaleDecryptFloor/10000", Target::at_most, 12.0);
    }
}

// A second state on the large vault's file, with a salt and a verifier for kMaster's unlock.
std::shared_ptr<SharedVault> unlockable(LargeVault& large) {
    auto conn = open_database((large.folder() / "vault.db").string());
    if (!conn) throw std::runtime_error(conn.error().text());
    auto state = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    const std::array<std::uint8_t, 16> salt = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
    auto g = state->lock();
    if (!g->set_setting("salt", base64_encode(salt)) ||
        !g->set_setting("verifier", encrypt_field(kVerifierPlaintext, large.key()).value())) {
        throw std::runtime_error("cannot write the unlock settings");
    }
    return state;
}

void BM_ScaleUnlock(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    auto vault = unlockable(large);
    UnlockServices services;
    const SecretKey key = large.key();
    services.derive = [&key](std::string_view password, std::string_view salt) -> std::expected<SecretKey, std::string> {
        auto derived = derive_unlock_key_task(password, salt);
        if (!derived) return derived;
        return key;
    };
    auto unlock = [&] {
        auto unlocked = commands::vault_unlock(kMaster, *vault, services);
        if (!unlocked || !*unlocked) throw std::runtime_error(unlocked ? "refused" : unlocked.error());
        commands::vault_lock(*vault);
    };
    unlock();  // the file's one scan for fields in clear
    for (auto _ : state) unlock();
    judge(state, "BM_ScaleUnlock");
}

// `get_entries` through the dispatcher as the page asks it (as columns), answered as the JSON
// text the page parses.
void list_through_the_command(benchmark::State& state, const nlohmann::json& args, const char* family) {
    BoundVault bound(large_vault(static_cast<std::size_t>(state.range(0))));
    std::size_t bytes = 0;
    for (auto _ : state) bytes += bound.call("get_entries", args).size();
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    judge(state, family);
}

void BM_ScaleList(benchmark::State& state) { list_through_the_command(state, {{"columns", true}}, "BM_ScaleList"); }

void BM_ScaleSearch(benchmark::State& state) {
    list_through_the_command(state, {{"search", std::string(kSearchText)}, {"columns", true}}, "BM_ScaleSearch");
}

#define SCALE_SIZES ->Arg(1000)->Arg(10000)->Arg(kLargest)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of)
BENCHMARK(BM_ScaleDecryptFloor) SCALE_SIZES;
BENCHMARK(BM_ScaleUnlock) SCALE_SIZES;
BENCHMARK(BM_ScaleList) SCALE_SIZES;
BENCHMARK(BM_ScaleSearch) SCALE_SIZES;
#undef SCALE_SIZES

}  // namespace
}  // namespace tolvarium::bench

BENCHMARK_MAIN();
