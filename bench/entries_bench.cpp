// Lists over large vaults: the entry list with and without a search text, against a floor that
// only reads the same rows and decrypts the same six fields, which any list has to do.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <optional>
#include <stdexcept>
#include <string>

#include "common/bound_vault.hpp"
#include "common/decrypt_floor.hpp"
#include "common/large_vault.hpp"
#include "common/reference.hpp"

namespace tolvarium::bench {
namespace {

// The rows of the active list, each of its six encrypted list fields decrypted once: the work no
// list over these entries can skip.
void BM_DecryptRowsFloor(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    std::size_t plaintext_bytes = 0;
    for (auto _ : state) plaintext_bytes += decrypt_list_rows(large);
    benchmark::DoNotOptimize(plaintext_bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The main list as the front end asks for it: every active entry, decrypted, sorted by title.
void BM_GetEntries(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto entries = large.vault().list_entries(std::nullopt, "");
        if (!entries) throw std::runtime_error(entries.error().text());
        benchmark::DoNotOptimize(entries->size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    judge_against(state, fmt::format("BM_DecryptRowsFloor/{}", state.range(0)), Target::at_most, 1.5);
}

// The same with a search text, which lower-cases up to five fields of every entry.
void BM_GetEntriesSearch(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto entries = large.vault().list_entries(std::nullopt, kSearchText);
        if (!entries) throw std::runtime_error(entries.error().text());
        benchmark::DoNotOptimize(entries->size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    judge_against(state, fmt::format("BM_DecryptRowsFloor/{}", state.range(0)), Target::at_most, 1.5);
}

// The main list as the page receives it: `get_entries` through the dispatcher with the program's
// bindings, asked as columns as the page asks it and answered as the JSON text the page parses
// (the decoding, the lock and the reply on top of the list).
void BM_GetEntriesCommand(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    BoundVault bound(large);
    std::size_t bytes = 0;
    for (auto _ : state) bytes += bound.call("get_entries", {{"columns", true}}).size();
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
    judge_against(state, fmt::format("BM_DecryptRowsFloor/{}", state.range(0)), Target::at_most, 2.0);
}

BENCHMARK(BM_GetEntries)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_GetEntriesSearch)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_GetEntriesCommand)->Arg(10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_DecryptRowsFloor)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);

}  // namespace
}  // namespace tolvarium::bench

BENCHMARK_MAIN();
