// Signing in to the cloud account against opening a local vault with its master password. Both
// derive keys from the master password. Every sign-in after the first is to an account whose file
// this device keeps after sign-out, so the vault key derives from the salt that file remembers
// while another thread derives the account password and sends it; the sign-in adds a few small
// requests on loopback (to the stand-ins, over their PostgreSQL) and the first sync of an empty
// vault. Judged by wall time, which is what the person waits for: part of the sign-in's work runs
// on other threads than the one the benchmark measures.

#include <benchmark/benchmark.h>

#include <fmt/format.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "cloud/auth/account_secret.hpp"
#include "commands/cloud_account_commands.hpp"
#include "commands/vault_commands.hpp"
#include "commands/vault_unlock.hpp"
#include "common/reference.hpp"
#include "standins/standins.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"

namespace tolvarium::bench {
namespace {

constexpr const char* kEmail = "ana@example.com";
constexpr const char* kMaster = "correct horse battery staple";
constexpr const char* kAccountSalt = "c2FsdC1vZi10aGUtYWNjdA==";

template <typename T>
T or_throw(CommandResult<T> result, const char* what) {
    if (!result) throw std::runtime_error(fmt::format("{}: {}", what, result.error()));
    return std::move(*result);
}

// A data folder of its own under XDG_DATA_HOME, removed with it.
struct DataFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 fmt::format("tolvarium-bench-login-{}", ::getpid());
    DataFolder() {
        std::filesystem::create_directories(path);
        ::setenv("XDG_DATA_HOME", path.c_str(), 1);
    }
    ~DataFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

std::shared_ptr<SharedVault> open_default_vault() {
    auto path = resolve_db_path();
    if (!path) throw std::runtime_error(path.error());
    auto conn = open_database(*path);
    if (!conn) throw std::runtime_error(conn.error().text());
    return std::make_shared<SharedVault>(Vault(std::move(*conn)));
}

// The stand-ins with one confirmed account, and the backend variables pointing at them. Every
// vault state's account runs the sync pass that ends a sign-in, so the figure includes that wait.
struct Backend {
    std::unique_ptr<standins::StandIns> standins;
    Backend() {
        auto started = standins::StandIns::start();
        if (!started) throw std::runtime_error(started.error());
        standins = std::move(*started);
        ::setenv("TOLVARIUM_SUPABASE_URL", standins->base_url().c_str(), 1);
        ::setenv("TOLVARIUM_SUPABASE_ANON_KEY", standins->anon_key().c_str(), 1);
        standins->create_user(kEmail, derive_cloud_auth_secret(kMaster, normalize_email(kEmail)),
                              nlohmann::json{{"enc_salt", kAccountSalt}});
    }
};

DataFolder& data_folder() {
    static DataFolder folder;
    return folder;
}

Backend& backend() {
    static Backend started;
    return started;
}

void BM_VaultUnlock(benchmark::State& state) {
    data_folder();
    static const bool set_up = [] {
        auto fresh = open_default_vault();
        if (auto done = commands::vault_setup(kMaster, *fresh); !done) throw std::runtime_error(done.error());
        return true;
    }();
    benchmark::DoNotOptimize(set_up);
    auto vault = open_default_vault();
    for (auto _ : state) {
        const bool unlocked = or_throw(commands::vault_unlock(kMaster, *vault), "vault_unlock");
        if (!unlocked) throw std::runtime_error("vault_unlock refused the master password");
    }
}

void BM_CloudLoginVsUnlock(benchmark::State& state) {
    data_folder();
    backend();
    auto vault = open_default_vault();
    for (auto _ : state) {
        const auto factor = or_throw(commands::cloud_login(kEmail, kMaster, *vault), "cloud_login");
        state.PauseTiming();
        if (factor) throw std::runtime_error("cloud_login asked for a second factor");
        commands::cloud_logout(*vault);
        state.ResumeTiming();
    }
    judge_against(state, "BM_VaultUnlock", Target::at_most, 1.15, Measure::wall_time);
}

// Wall time is recorded for every benchmark, so the names stay plain (no manual or real-time
// suffix) and report.py reads the wall figures by the label's "by wall time".
BENCHMARK(BM_CloudLoginVsUnlock)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_VaultUnlock)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);

}  // namespace
}  // namespace tolvarium::bench

BENCHMARK_MAIN();
