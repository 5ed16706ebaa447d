// The guarded HTTP server of the loopback services under clients that never finish a request:
// how long one quick request takes while 50 silent connections and one endless header are open
// (against the same request on an idle server), and how much resident memory they take while
// open and once they are gone.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/reference.hpp"
#include "support/http/guarded_http_server.hpp"

namespace tolvarium::bench {
namespace {

using namespace std::chrono_literals;

long resident_kib() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// One GET /ping with "Connection: close", read to the end.
void ping(std::uint16_t port) {
    const int fd = connect_to(port);
    if (fd < 0) return;
    const std::string request = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[1024];
    while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
    }
    ::close(fd);
}

struct Server {
    Server() {
        HttpServerLimits limits;
        limits.idle_thread_exit = 100ms;  // so that "after" is measured without a long wait
        http = std::make_unique<GuardedHttpServer>(limits);
        http->Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
        port = static_cast<std::uint16_t>(http->bind_to_any_port("127.0.0.1"));
        http->widen_backlog();
        serving = std::thread([this] { http->listen_after_bind(); });
    }
    ~Server() {
        http->stop();
        serving.join();
    }
    std::unique_ptr<GuardedHttpServer> http;
    std::thread serving;
    std::uint16_t port = 0;
};

void BM_PingIdle(benchmark::State& state) {
    Server server;
    for (auto _ : state) ping(server.port);
}

void BM_PingUnderSilentAndEndlessClients(benchmark::State& state) {
    Server server;
    ping(server.port);  // the first thread and buffers exist before the baseline is taken
    const long baseline = resident_kib();
    long while_open = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<int> silent;
        for (int i = 0; i < 50; ++i) silent.push_back(connect_to(server.port));
        std::atomic<bool> stop{false};
        std::thread endless([&] {
            const int fd = connect_to(server.port);
            const std::string start = "GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
            bool open = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) > 0;
            while (open && !stop) open = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) > 0;
            ::close(fd);
        });
        std::this_thread::sleep_for(50ms);
        state.ResumeTiming();

        ping(server.port);

        state.PauseTiming();
        while_open = std::max(while_open, resident_kib() - baseline);
        stop = true;
        endless.join();
        for (int fd : silent) ::close(fd);
        std::this_thread::sleep_for(400ms);  // connections closed, their threads ended
        after = std::max(after, resident_kib() - baseline);
        state.ResumeTiming();
    }
    state.counters["rss_growth_open_kib"] = static_cast<double>(while_open);
    state.counters["rss_growth_after_kib"] = static_cast<double>(after);
    judge_against(state, "BM_PingIdle");
}

BENCHMARK(BM_PingIdle)->Unit(benchmark::kMicrosecond)->UseRealTime()->ComputeStatistics("min", min_of);
BENCHMARK(BM_PingUnderSilentAndEndlessClients)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(5)
    ->UseRealTime()
    ->ComputeStatistics("min", min_of);

}  // namespace
}  // namespace tolvarium::bench

BENCHMARK_MAIN();
