// Moving a large vault's entries in and out: the CSV export and import and the password-protected
// backup export and import, at 1 000, 10 000 and 100 000 entries. Each is judged against a figure
// of the same run: the exports and the CSV import against reading and decrypting the rows, the
// backups against one key derivation (which each of them pays once). The imports write in one
// transaction, a group of rows per statement, so their cost is the encryption and the writing of
// the rows, not a journal commit or a statement per row.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "commands/backup_commands.hpp"
#include "commands/csv_import_export.hpp"
#include "common/decrypt_floor.hpp"
#include "common/large_vault.hpp"
#include "common/reference.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::bench {
namespace {

constexpr std::string_view kBackupPassword = "clave del respaldo";

// The entries an export of the large vault carries (those in its trash stay behind), which an
// import of that export must add, every one.
std::size_t active_entries(std::size_t n) { return large_vault(n).vault().list_active_entries().value().size(); }

// The references, measured in this program so that random interleaving gives them the same load
// as the figures judged against them: the decrypt floor of the same size, and one key derivation.
void BM_TransferDecryptFloor(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    std::size_t plaintext_bytes = 0;
    for (auto _ : state) plaintext_bytes += decrypt_list_rows(large);
    benchmark::DoNotOptimize(plaintext_bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TransferDeriveKey(benchmark::State& state) {
    for (auto _ : state) {
        auto key = derive_vault_key(kBackupPassword, "AAECAwQFBgcICQoLDA0ODw==");
        benchmark::DoNotOptimize(key);
    }
}

std::string floor_of(const benchmark::State& state) { return fmt::format("BM_TransferDecryptFloor/{}", state.range(0)); }
constexpr const char* kDerivation = "BM_TransferDeriveKey";

void BM_ExportCsv(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto csv = export_entries_csv(large.vault());
        if (!csv) throw std::runtime_error(csv.error().text());
        benchmark::DoNotOptimize(csv->data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    judge_against(state, floor_of(state));
}

void BM_ImportCsv(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::string csv = export_entries_csv(large_vault(n).vault()).value();
    const std::size_t active = active_entries(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<EmptyVault>();
        state.ResumeTiming();
        const auto added = commands::import_entries_csv(csv, target->shared());
        if (!added || *added != active) throw std::runtime_error(added ? fmt::format("{} of {} added", *added, active) : added.error());
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (n == 10000) judge_against(state, floor_of(state), Target::at_most, 4.0);
    else judge_against(state, floor_of(state));
}

void BM_BackupExport(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto text = export_encrypted_backup(large.vault(), kBackupPassword);
        if (!text) throw std::runtime_error(text.error().text());
        benchmark::DoNotOptimize(text->data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    judge_against(state, kDerivation);
}

void BM_BackupImport(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const std::string text = export_encrypted_backup(large_vault(n).vault(), kBackupPassword).value();
    const std::size_t active = active_entries(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto target = std::make_unique<EmptyVault>();
        state.ResumeTiming();
        auto added = import_encrypted_backup(*target->vault(), text, kBackupPassword);
        if (!added || added->added != active) throw std::runtime_error(added ? fmt::format("{} of {} added", added->added, active) : added.error().text());
        state.PauseTiming();
        target.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    if (n == 10000) judge_against(state, kDerivation, Target::at_most, 4.0);
    else judge_against(state, kDerivation);
}

#define TOLVARIUM_SIZES(bm) \
    BENCHMARK(bm)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of)
TOLVARIUM_SIZES(BM_TransferDecryptFloor);
BENCHMARK(BM_TransferDeriveKey)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
TOLVARIUM_SIZES(BM_ExportCsv);
TOLVARIUM_SIZES(BM_ImportCsv);
TOLVARIUM_SIZES(BM_BackupExport);
TOLVARIUM_SIZES(BM_BackupImport);
#undef TOLVARIUM_SIZES

}  // namespace
}  // namespace tolvarium::bench

BENCHMARK_MAIN();
