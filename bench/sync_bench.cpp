// The first sync of a large vault to a new, empty device: every remote row listed page by page,
// decrypted, encrypted again under the device's key and inserted. Judged against decrypting the
// same number of rows alone (in this program, so both see the same load), at 1 000, 10 000 and
// 100 000 entries: the figure shows what the listing, the second encryption and the inserts add,
// and how that grows with the account. The backend is the in-process stand-in on its own
// PostgreSQL cluster, one account per size; each account's rows are uploaded once, from the
// shared large vault, before its first measurement.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud/sync/revision_gate.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "common/decrypt_floor.hpp"
#include "common/large_vault.hpp"
#include "common/reference.hpp"
#include "standins/standins.hpp"
#include "vault/database_file.hpp"

namespace tolvarium::bench {
namespace {

// One account per size: bench-sync-1000@example.com and so on.
constexpr const char* kEmailPattern = "bench-sync-{}@example.com";
constexpr const char* kMaster = "bench master password";
constexpr const char* kSalt = "c2FsdC1vZi10aGUtYWNjdA==";

// A pass ends when its time runs out (ten backend timeouts); the passes that bring 100 000 rows
// up or down may take longer on a busy machine, and what they cost is what is measured here.
PassLimits unhurried() { return PassLimits{std::chrono::steady_clock::now() + std::chrono::hours(2), {}}; }

// One account whose table holds the large vault of some size, and its token.
struct Backend {
    standins::StandIns* standins;
    std::string user_id;
    std::string access_token;
    std::uint64_t rows = 0;  // the vault's live entries; its trash is never uploaded
};

// The stand-ins, started on first use and shared by every size's account.
standins::StandIns& running_standins() {
    static std::unique_ptr<standins::StandIns> running;
    if (running) return *running;
    auto started = standins::StandIns::start();
    if (!started) throw std::runtime_error(started.error());
    running = std::move(*started);
    ::setenv("TOLVARIUM_SUPABASE_URL", running->base_url().c_str(), 1);
    ::setenv("TOLVARIUM_SUPABASE_ANON_KEY", running->anon_key().c_str(), 1);
    running->set_token_lifetime(std::chrono::hours(24));
    return *running;
}

Backend& backend_with(std::size_t entries) {
    static std::map<std::size_t, std::unique_ptr<Backend>> ready;
    if (auto found = ready.find(entries); found != ready.end()) return *found->second;
    auto made = std::make_unique<Backend>();
    made->standins = &running_standins();
    const std::string email = fmt::format(kEmailPattern, entries);
    made->user_id = made->standins->create_user(email, derive_cloud_auth_secret(kMaster, email), {{"enc_salt", kSalt}});
    const HttpBackendApi client = HttpBackendApi::from_environment();
    auto account = sign_in_with_password(client, email, kMaster, kSalt);
    if (!account) throw std::runtime_error(account.error().text());
    made->access_token = account->access_token;

    LargeVault& large = large_vault(entries);
    const SecretKey key = large.key();
    // Client times as the program writes them (the fixture's column default is SQLite's own form,
    // which a pass never takes as settled and sends again every time).
    if (auto stamped = large.vault().connection().execute_batch(
            "UPDATE entries SET client_updated_at = '2026-11-30T10:00:00.000000+00:00'");
        !stamped) {
        throw std::runtime_error(stamped.error().text());
    }
    auto conn = open_database((large.folder() / "vault.db").string());
    if (!conn) throw std::runtime_error(conn.error().text());
    auto uploaded = sync_with_cloud(std::move(*conn), client, key, made->user_id, made->access_token, std::nullopt,
                                    unhurried());
    if (!uploaded || uploaded->errors != 0 || uploaded->uploaded == 0) {
        throw std::runtime_error(uploaded ? debug_text(*uploaded) : uploaded.error().text());
    }
    made->rows = uploaded->uploaded;
    return *ready.emplace(entries, std::move(made)).first->second;
}

std::string path_of(SharedVault& state) {
    return sqlite3_db_filename(state.lock()->connection().handle(), "main");
}

// The reference: the same number of rows read and their list fields decrypted once.
void BM_SyncDecryptFloor(benchmark::State& state) {
    LargeVault& large = large_vault(static_cast<std::size_t>(state.range(0)));
    std::size_t plaintext_bytes = 0;
    for (auto _ : state) plaintext_bytes += decrypt_list_rows(large);
    benchmark::DoNotOptimize(plaintext_bytes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FirstSync(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    Backend& remote = backend_with(n);
    const SecretKey key = large_vault(n).key();
    const HttpBackendApi client = HttpBackendApi::from_environment();
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<EmptyVault>();
        auto conn = open_database(path_of(device->shared()));
        if (!conn) throw std::runtime_error(conn.error().text());
        state.ResumeTiming();
        auto stats = sync_with_cloud(std::move(*conn), client, key, remote.user_id, remote.access_token, std::nullopt,
                                     unhurried());
        if (!stats || stats->downloaded != remote.rows || stats->errors != 0) {
            throw std::runtime_error(stats ? debug_text(*stats) : stats.error().text());
        }
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Judged at 10 000 rows, the size a user's large vault has.
    if (state.range(0) == 10000) {
        judge_against(state, "BM_SyncDecryptFloor/10000", Target::at_most, 10.0);
    } else {
        judge_against(state, fmt::format("BM_SyncDecryptFloor/{}", state.range(0)));
    }
}

// What the backend sees of one idle minute's pass on a device that is in step with the account:
// its requests, and the bytes of their bodies both ways and the request headers (the replies'
// headers, a few hundred bytes each, are not in the stand-ins' log). Every reply is read again
// outside the timing to weigh it.
void count_traffic(benchmark::State& state, Backend& remote, std::size_t passes) {
    const BackendClient client = BackendClient::create();
    double bytes = 0;
    const auto sent = remote.standins->requests();
    for (const auto& request : sent) {
        bytes += static_cast<double>(request.body.size() + request.path.size() + request.query.size());
        for (const auto& [name, value] : request.headers) bytes += static_cast<double>(name.size() + value.size() + 4);
        if (request.method != "GET") continue;
        const std::string path = request.path.substr(std::string("/rest/v1").size()) +
                                 (request.query.empty() ? "" : "?" + request.query);
        if (auto reply = client.send(HttpMethod::Get, client.rest_url(path), remote.access_token)) {
            bytes += static_cast<double>(reply->body.size());
        }
    }
    state.counters["requests_per_minute"] = static_cast<double>(sent.size()) / static_cast<double>(passes);
    state.counters["bytes_per_minute"] = bytes / static_cast<double>(passes);
}

// A second device of the account that the first sync brought in step (the large vault's own
// rows carry local times that every pass uploads again, which no idle device would).
EmptyVault& device_in_step(std::size_t n) {
    static std::unique_ptr<EmptyVault> device;
    if (device) return *device;
    Backend& remote = backend_with(n);
    device = std::make_unique<EmptyVault>();
    const HttpBackendApi client = HttpBackendApi::from_environment();
    for (int pass = 0; pass < 2; ++pass) {
        auto conn = open_database(path_of(device->shared()));
        if (!conn) throw std::runtime_error(conn.error().text());
        auto stats = sync_with_cloud(std::move(*conn), client, large_vault(n).key(), remote.user_id, remote.access_token);
        if (!stats || stats->errors != 0) throw std::runtime_error(stats ? debug_text(*stats) : stats.error().text());
    }
    return *device;
}

// The idle minute as the Parts' pass spends it: the whole account listed to find that nothing
// changed. The reference of the gated pass below.
void BM_IdlePassWhole(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    Backend& remote = backend_with(n);
    EmptyVault& device = device_in_step(n);
    const SecretKey key = large_vault(n).key();
    const HttpBackendApi client = HttpBackendApi::from_environment();
    std::size_t passes = 0;
    remote.standins->clear_requests();
    for (auto _ : state) {
        auto conn = open_database(path_of(device.shared()));
        if (!conn) throw std::runtime_error(conn.error().text());
        auto stats = sync_with_cloud(std::move(*conn), client, key, remote.user_id, remote.access_token);
        if (!stats || stats->errors != 0) throw std::runtime_error(stats ? debug_text(*stats) : stats.error().text());
        ++passes;
    }
    count_traffic(state, remote, passes);
}

// The same minute behind the revision gate: the account's stamp read, found unmoved, nothing
// listed. Target: at most 2 requests and 10 KB a minute.
void BM_IdlePass(benchmark::State& state) {
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    Backend& remote = backend_with(n);
    EmptyVault& device = device_in_step(n);
    const SecretKey key = large_vault(n).key();
    const HttpBackendApi client = HttpBackendApi::from_environment();
    auto gated = [&] {
        auto conn = open_database(path_of(device.shared()));
        if (!conn) throw std::runtime_error(conn.error().text());
        auto stats = sync_with_revision_gate(std::move(*conn), client, key, remote.user_id, remote.access_token);
        if (!stats || stats->errors != 0) throw std::runtime_error(stats ? debug_text(*stats) : stats.error().text());
    };
    gated();  // the complete pass that the idle ones compare with
    gated();
    std::size_t passes = 0;
    remote.standins->clear_requests();
    for (auto _ : state) {
        gated();
        ++passes;
    }
    count_traffic(state, remote, passes);
    judge_against(state, fmt::format("BM_IdlePassWhole/{}/iterations:1", n), Target::none, 0.0, Measure::wall_time);
}

// A pass of 10 000 rows takes seconds, so each repetition measures one.
BENCHMARK(BM_SyncDecryptFloor)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_FirstSync)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_IdlePassWhole)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);
BENCHMARK(BM_IdlePass)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", min_of);

}  // namespace
}  // namespace tolvarium::bench

BENCHMARK_MAIN();
