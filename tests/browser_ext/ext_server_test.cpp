#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "commands/extension_commands.hpp"
#include "ext_server_fixture.hpp"
#include "support/logging.hpp"
#include "vault/database_file.hpp"

namespace tolvarium {
namespace {

using testing::ExtServerTest;
using testing::HeaderList;
using testing::http_request;
using testing::RawResponse;
using testing::send_raw;

constexpr const char* kVary = "origin, access-control-request-method, access-control-request-headers";

void expect_cross_origin_headers(const RawResponse& response, const std::string& what) {
    EXPECT_EQ(response.header("access-control-allow-origin"), "*") << what;
    EXPECT_EQ(response.header("access-control-expose-headers"), "*") << what;
    EXPECT_EQ(response.header("vary"), kVary) << what;
    EXPECT_FALSE(response.has("access-control-allow-credentials")) << what;
    EXPECT_FALSE(response.has("access-control-max-age")) << what;
    EXPECT_FALSE(response.has("access-control-allow-private-network")) << what;
}

void expect_bare(const RawResponse& response, int status, const std::string& what) {
    EXPECT_EQ(response.status, status) << what;
    EXPECT_EQ(response.body, "") << what;
    EXPECT_FALSE(response.has("content-type")) << what;
    expect_cross_origin_headers(response, what);
}

TEST_F(ExtServerTest, StatusNeedsNoTokenAndFollowsTheLock) {
    auto locked = get("/api/status");
    EXPECT_EQ(locked.status, 200);
    EXPECT_EQ(locked.body, R"({"locked":true,"app":"Tolvarium","version":"1.0.6"})");
    EXPECT_EQ(locked.header("content-type"), "application/json");
    expect_cross_origin_headers(locked, "status");

    unlock();
    EXPECT_EQ(get("/api/status").body, R"({"locked":false,"app":"Tolvarium","version":"1.0.6"})");
    lock();
    EXPECT_EQ(get("/api/status", {{"x-tolvo-token", "whatever"}}).body,
              R"({"locked":true,"app":"Tolvarium","version":"1.0.6"})");
}

struct DataRoute {
    std::string method;
    std::string target;
    std::string body;
};

const DataRoute kDataRoutes[] = {
    {"GET", "/api/search", ""},
    {"GET", "/api/search?url=https%3A%2F%2Fsite.test", ""},
    {"POST", "/api/fill", R"({"id":1})"},
    {"POST", "/api/save", R"({"title":"t","username":"u","password":"p","url":"site.test"})"},
};

RawResponse call(std::uint16_t port, const DataRoute& route, HeaderList headers) {
    if (route.method == "POST") headers.emplace_back("Content-Type", "application/json");
    return http_request(port, route.method, route.target, headers, route.body);
}

TEST_F(ExtServerTest, DataRoutesRefuseAMissingOrWrongTokenBeforeTheLock) {
    const std::string good = token();
    const std::string wrong = std::string(good.rbegin(), good.rend());
    for (const auto& route : kDataRoutes) {
        const std::string what = route.method + " " + route.target;
        expect_bare(call(port, route, {}), 401, what + " without token");
        expect_bare(call(port, route, {{"x-tolvo-token", wrong}}), 401, what + " wrong token");
        expect_bare(call(port, route, {{"authorization", "bearer " + good}}), 401, what + " lower-case bearer");
        expect_bare(call(port, route, {{"x-tolvo-token", good}}), 403, what + " locked");
        expect_bare(call(port, route, {{"authorization", "Bearer " + good}}), 403, what + " locked, bearer");
    }
}

TEST_F(ExtServerTest, NoTokenIsAcceptedBeforeOneIsMade) {
    for (const auto& route : kDataRoutes) {
        expect_bare(call(port, route, {{"x-tolvo-token", ""}}), 401, route.target);
        expect_bare(call(port, route, {{"authorization", "Bearer "}}), 401, route.target);
    }
}

TEST_F(ExtServerTest, AResetTokenIsRefusedAtOnce) {
    const std::string old_token = token();
    const std::string new_token = commands::reset_extension_token(*shared).value();
    expect_bare(get("/api/search", {{"x-tolvo-token", old_token}}), 401, "old token");
    expect_bare(get("/api/search", {{"x-tolvo-token", new_token}}), 403, "new token");
}

struct InputRefusalCase {
    std::string name;
    std::string target;
    HeaderList headers;
    std::string body;
    int status;
    std::string begins_with;
};

TEST_F(ExtServerTest, BadInputIsRefusedBeforeTheTokenIsLookedAt) {
    const InputRefusalCase cases[] = {
        {"fill without type", "/api/fill", {}, R"({"id":1})", 415, "Expected request with `Content-Type: application/json`"},
        {"save as form", "/api/save", {{"Content-Type", "application/x-www-form-urlencoded"}}, "title=x", 415,
         "Expected request with `Content-Type: application/json`"},
        {"fill as multipart", "/api/fill", {{"Content-Type", "multipart/form-data; boundary=xyz"}},
         "--xyz\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n1\r\n--xyz--\r\n", 415,
         "Expected request with `Content-Type: application/json`"},
        {"fill broken", "/api/fill", {{"Content-Type", "application/json"}}, R"({"id":)", 400,
         "Failed to parse the request body as JSON"},
        {"fill no body", "/api/fill", {{"Content-Type", "application/json"}}, "", 400,
         "Failed to parse the request body as JSON"},
        {"fill long array", "/api/fill", {{"Content-Type", "application/json"}}, "[1,2]", 400,
         "Failed to parse the request body as JSON"},
        {"fill id as text", "/api/fill", {{"Content-Type", "application/json"}}, R"({"id":"1"})", 422,
         "Failed to deserialize the JSON body into the target type"},
        {"save missing url", "/api/save", {{"Content-Type", "application/vnd.x+json"}},
         R"({"title":"t","username":"u","password":"p"})", 422, "Failed to deserialize the JSON body into the target type"},
        {"save null", "/api/save", {{"Content-Type", "application/json; charset=utf-8"}},
         R"(["t","u",null,"l"])", 422, "Failed to deserialize the JSON body into the target type"},
    };
    unlock();
    const std::string good = token();
    for (const auto& c : cases) {
        for (const HeaderList& auth : {HeaderList{}, HeaderList{{"x-tolvo-token", good}}}) {
            HeaderList headers = c.headers;
            headers.insert(headers.end(), auth.begin(), auth.end());
            auto response = http_request(port, "POST", c.target, headers, c.body);
            EXPECT_EQ(response.status, c.status) << c.name << ": " << response.body;
            EXPECT_TRUE(response.body.starts_with(c.begins_with)) << c.name << ": " << response.body;
            EXPECT_EQ(response.header("content-type"), "text/plain; charset=utf-8") << c.name;
            expect_cross_origin_headers(response, c.name);
        }
    }
    auto twice = get("/api/search?url=a.test&url=b.test");
    EXPECT_EQ(twice.status, 400);
    EXPECT_TRUE(twice.body.starts_with("Failed to deserialize query string")) << twice.body;
    EXPECT_EQ(twice.header("content-type"), "text/plain; charset=utf-8");
}

TEST_F(ExtServerTest, PreflightOnAnyPathNeedsNoTokenAndReachesNoRoute) {
    for (const std::string target : {"/api/fill", "/api/status", "/api/search?url=x&url=y", "/nope"}) {
        auto response = http_request(port, "OPTIONS", target,
                                     {{"Origin", "chrome-extension://abc"},
                                      {"Access-Control-Request-Method", "POST"},
                                      {"Access-Control-Request-Headers", "x-tolvo-token, content-type"}});
        EXPECT_EQ(response.status, 200) << target;
        EXPECT_EQ(response.body, "") << target;
        EXPECT_EQ(response.header("access-control-allow-origin"), "*") << target;
        EXPECT_EQ(response.header("access-control-allow-methods"), "*") << target;
        EXPECT_EQ(response.header("access-control-allow-headers"), "*") << target;
        EXPECT_EQ(response.header("vary"), kVary) << target;
        EXPECT_FALSE(response.has("access-control-expose-headers")) << target;
        EXPECT_FALSE(response.has("access-control-allow-credentials")) << target;
        EXPECT_FALSE(response.has("access-control-max-age")) << target;
    }
}

TEST_F(ExtServerTest, OtherMethodsGet405AndOtherPathsGet404) {
    struct Case {
        std::string method;
        std::string target;
        std::string body;
        int status;
    };
    const Case cases[] = {
        {"POST", "/api/status", "", 405},         {"POST", "/api/status", R"({"a":1})", 405},
        {"POST", "/api/search", "", 405},         {"GET", "/api/fill", "", 405},
        {"GET", "/api/save?x=1", "", 405},        {"PUT", "/api/save", R"({"a":1})", 405},
        {"DELETE", "/api/search", "", 405},       {"PATCH", "/api/fill", "{}", 405},
        {"TRACE", "/api/status", "", 405},        {"GET", "/nope", "", 404},
        {"GET", "/", "", 404},                    {"GET", "/api/status/", "", 404},
        {"GET", "/API/STATUS", "", 404},          {"GET", "/api/%73tatus", "", 404},
        {"POST", "/api/fill/", R"({"id":1})", 404}, {"DELETE", "/nope", "", 404},
        {"TRACE", "/nope", "", 404},
    };
    for (const auto& c : cases) {
        HeaderList headers{{"Content-Type", "application/json"}};
        expect_bare(http_request(port, c.method, c.target, headers, c.body), c.status, c.method + " " + c.target);
    }
}

TEST_F(ExtServerTest, HeadIsTheGetWithoutItsBody) {
    const auto full = get("/api/status");
    const auto head = http_request(port, "HEAD", "/api/status");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.header("content-type"), "application/json");
    EXPECT_EQ(head.header("content-length"), std::to_string(full.body.size()));
    expect_cross_origin_headers(head, "HEAD status");

    expect_bare(http_request(port, "HEAD", "/api/search"), 401, "HEAD search");
    expect_bare(http_request(port, "HEAD", "/nope"), 404, "HEAD unknown");
}

TEST_F(ExtServerTest, AnswersAreSentWholeAndUncompressed) {
    for (const HeaderList& asked : {HeaderList{{"Range", "bytes=0-3"}}, HeaderList{{"Accept-Encoding", "gzip, br"}}}) {
        auto response = get("/api/status", asked);
        EXPECT_EQ(response.status, 200) << asked[0].first;
        EXPECT_FALSE(response.has("content-encoding")) << asked[0].first;
        EXPECT_FALSE(response.has("content-range")) << asked[0].first;
        EXPECT_EQ(response.body, R"({"locked":true,"app":"Tolvarium","version":"1.0.6"})") << asked[0].first;
    }
}

std::string padded_fill_body(std::size_t size) {
    std::string body = R"({"id":1})";
    body.append(size - body.size(), ' ');
    return body;
}

TEST_F(ExtServerTest, BodiesUpToTheLimitAreReadAndLargerOnesRefused) {
    const std::size_t limit = 2'097'152;
    // At the limit the body is read (and the request goes on to the token check).
    expect_bare(post_json("/api/fill", padded_fill_body(limit)), 401, "body at the limit");

    auto too_large = post_json("/api/fill", padded_fill_body(limit + 1));
    EXPECT_EQ(too_large.status, 413);
    EXPECT_TRUE(too_large.body.starts_with("Failed to buffer the request body")) << too_large.body;
    expect_cross_origin_headers(too_large, "413");

    // Without a length (chunked) the same limit holds.
    const std::string big = padded_fill_body(limit + 10);
    std::string chunked =
        "POST /api/save HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: application/json\r\n"
        "Transfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < big.size(); at += 65536) {
        const std::string piece = big.substr(at, 65536);
        char size_line[32];
        std::snprintf(size_line, sizeof(size_line), "%zx\r\n", piece.size());
        chunked += size_line + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    auto chunked_answer = send_raw(port, chunked);
    EXPECT_EQ(chunked_answer.status, 413);
    EXPECT_TRUE(chunked_answer.body.starts_with("Failed to buffer the request body")) << chunked_answer.body;

    // A refused body on an unknown path is still the unknown path.
    expect_bare(http_request(port, "POST", "/nope", {}, std::string(limit + 1, 'x')), 404, "large body, unknown path");
}

TEST_F(ExtServerTest, ARefusedBodyLeavesTheConnectionInStep) {
    // Refused bodies are still read to their end, so the next request on the same connection is
    // read as a request of its own and not as the rest of the old body.
    testing::RawConnection connection(port);
    const std::string big = padded_fill_body(2'097'152 + 1'000'000);
    ASSERT_TRUE(connection.send("POST /api/fill HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                "Content-Length: " + std::to_string(big.size()) + "\r\n\r\n" + big));
    EXPECT_EQ(connection.read_response().status, 413);
    ASSERT_TRUE(connection.send("POST /nope HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nGET /"));
    EXPECT_EQ(connection.read_response().status, 404);
    ASSERT_TRUE(connection.send("GET /api/status HTTP/1.1\r\nHost: x\r\n\r\n"));
    auto status = connection.read_response();
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.body, R"({"locked":true,"app":"Tolvarium","version":"1.0.6"})");
}

// ---- binding --------------------------------------------------------------------------------

class HeldPort {
public:
    HeldPort() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(fd_, 1) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~HeldPort() { ::close(fd_); }
    std::uint16_t port() const { return port_; }

private:
    int fd_;
    std::uint16_t port_ = 0;
};

TEST_F(ExtServerTest, APortAlreadyTakenEndsTheTaskWithAWarningAndNothingElse) {
    HeldPort held;
    ASSERT_NE(held.port(), 0);
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
    auto logger = module_logger("browser_ext");
    logger->sinks().push_back(sink);

    browser_ext_server_task(shared, BrowserExtOptions{held.port()});  // returns: nothing to serve

    logger->sinks().pop_back();
    const auto lines = sink->last_formatted();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("Browser ext server error: Address already in use"), std::string::npos) << lines.back();

    // The state is untouched and free: commands and the running service go on.
    const std::string token = commands::get_extension_token(*shared);
    unlock();
    EXPECT_EQ(get("/api/status").body, R"({"locked":false,"app":"Tolvarium","version":"1.0.6"})");
    EXPECT_EQ(token.size(), 48u);
}

TEST_F(ExtServerTest, ASecondServiceCannotShareTheBoundPort) {
    BrowserExtServer second(shared);
    auto bound = second.bind(port);
    ASSERT_FALSE(bound);
    EXPECT_EQ(bound.error(), "Address already in use");
}

TEST(BrowserExtServerTask, ServesUntilStopped) {
    testing::TempDir tmp;
    auto conn = open_database(tmp.file("vault.db"));
    ASSERT_TRUE(conn);
    auto shared = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    std::uint16_t port = 0;
    {
        HeldPort probe;  // a port that was free a moment ago
        port = probe.port();
    }
    std::jthread task([&](std::stop_token stop) { browser_ext_server_task(shared, BrowserExtOptions{port}, stop); });
    RawResponse status;
    for (int attempt = 0; attempt < 200 && status.status == 0; ++attempt) {
        status = http_request(port, "GET", "/api/status");
        if (status.status == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(status.status, 200);
    task.request_stop();
    task.join();
    EXPECT_EQ(http_request(port, "GET", "/api/status").status, 0);  // nobody listens any more
}

TEST(BrowserExtServer, StopBeforeServeReturnsAtOnce) {
    testing::TempDir tmp;
    auto conn = open_database(tmp.file("vault.db"));
    ASSERT_TRUE(conn);
    BrowserExtServer server(std::make_shared<SharedVault>(Vault(std::move(*conn))));
    auto port = server.bind(0);
    ASSERT_TRUE(port);
    server.stop();
    server.serve();  // must not block
    EXPECT_EQ(http_request(*port, "GET", "/api/status").status, 0);
}

}  // namespace
}  // namespace tolvarium

