#include "support/http/guarded_http_server.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "helpers/raw_http.hpp"
#include "helpers/slow_clients.hpp"
#include "support/http/on_demand_task_queue.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono_literals;
using testing::RawResponse;
using testing::SlowClients;

// A guarded server with one echoing route, under limits short enough to watch them act.
class GuardedServerTest : public ::testing::Test {
protected:
    void start(const HttpServerLimits& limits) {
        server = std::make_unique<GuardedHttpServer>(limits);
        server->Get("/ping", [](const httplib::Request&, httplib::Response& res) { res.set_content("pong", "text/plain"); });
        server->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.body, "text/plain");
        });
        port = static_cast<std::uint16_t>(server->bind_to_any_port("127.0.0.1"));
        ASSERT_GT(port, 0);
        server->widen_backlog();
        serving = std::thread([this] { server->listen_after_bind(); });
    }
    ~GuardedServerTest() override {
        if (server) server->stop();
        if (serving.joinable()) serving.join();
    }
    static HttpServerLimits short_limits() {
        HttpServerLimits limits;
        limits.keep_alive_idle = 300ms;
        limits.request.request_time = 500ms;
        limits.request.max_head_bytes = 4096;
        limits.request.max_header_lines = 10;
        limits.request.max_body_bytes = 1000;
        return limits;
    }

    std::unique_ptr<GuardedHttpServer> server;
    std::thread serving;
    std::uint16_t port = 0;
};

std::string headers(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "X-H" + std::to_string(i) + ": v\r\n";
    return text;
}

TEST_F(GuardedServerTest, RequestsWithinTheLimitsAreServedOnAKeptConnection) {
    start(short_limits());
    testing::RawConnection connection(port);
    for (const char* body : {"first", "second"}) {
        ASSERT_TRUE(connection.send("POST /echo HTTP/1.1\r\nHost: x\r\n" + headers(8) + "Content-Length: " +
                                    std::to_string(std::strlen(body)) + "\r\n\r\n" + body));
        const RawResponse answer = connection.read_response();
        EXPECT_EQ(answer.status, 200) << body;
        EXPECT_EQ(answer.body, body);
    }
    EXPECT_EQ(testing::send_raw(port, "POST /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n" +
                                          std::string(1000, 'b'))
                  .body.size(),
              1000u);
}

TEST_F(GuardedServerTest, RequestsBeyondALimitAreRefusedAndTheirConnectionClosed) {
    start(short_limits());
    struct Case {
        const char* name;
        std::string request;
        int status;  // 0: closed without an answer
    };
    const Case cases[] = {
        {"too many header lines", "GET /ping HTTP/1.1\r\nHost: x\r\n" + headers(10) + "\r\n", 400},
        {"a head too long", "GET /ping HTTP/1.1\r\nX-Long: " + std::string(5000, 'a') + "\r\n\r\n", 400},
        {"a request line without end", "GET /" + std::string(8000, 'a'), 0},
        {"a declared body too large, refused unread", "POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\n\r\n", 413},
        {"a chunked body too large",
         "POST /echo HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" + std::string(2048, 'c') + "\r\n0\r\n\r\n",
         400},
    };
    for (const auto& c : cases) {
        // send_raw reads until the server closes: every case ends with the connection closed.
        const RawResponse answer = testing::send_raw(port, c.request);
        EXPECT_EQ(answer.status, c.status) << c.name;
    }
    EXPECT_EQ(testing::http_request(port, "GET", "/ping").body, "pong");
}

TEST_F(GuardedServerTest, SlowAndSilentClientsAreCutOffAndHoldNobodyUp) {
    start(short_limits());
    SlowClients clients(port);
    ASSERT_EQ(clients.open_silent(50), 50);
    // A request that never ends: a byte of header every 50 ms, never a blank line.
    clients.open_trickling(20, "GET /ping HTTP/1.1\r\nX-Slow: ", 50ms);
    clients.open_endless_headers();

    EXPECT_EQ(testing::http_request(port, "GET", "/ping").body, "pong");
    EXPECT_TRUE(clients.endless_cut_off());
    // Silent ones go after the idle time, trickling ones after the request's read time.
    EXPECT_EQ(clients.wait_closed_by_server(30s), clients.open_count());
    EXPECT_EQ(testing::http_request(port, "GET", "/ping").body, "pong");
}

TEST(OnDemandTaskQueue, StartsAThreadPerJobUpToItsLimitAndEndsThemWhenIdle) {
    OnDemandTaskQueue queue(4, 50ms);
    std::latch release(1);
    std::atomic<int> done{0};
    for (int i = 0; i < 10; ++i) {
        queue.enqueue([&] {
            release.wait();
            ++done;
        });
    }
    EXPECT_EQ(queue.thread_count(), 4u);  // the other six wait their turn
    release.count_down();
    for (int i = 0; i < 600 && (done < 10 || queue.thread_count() > 0); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(done, 10);
    EXPECT_EQ(queue.thread_count(), 0u);

    // Work after an idle spell starts a thread again; shutdown runs what is queued.
    queue.enqueue([&] { ++done; });
    queue.shutdown();
    EXPECT_EQ(done, 11);
}

}  // namespace
}  // namespace tolvarium
