#include <gtest/gtest.h>
#include <httplib.h>

#include <fmt/format.h>

#include <thread>
#include <vector>

#include "cloud/client/backend_client.hpp"
#include "cloud_fixture.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

class BackendClientTest : public CloudTest {};

TEST_F(BackendClientTest, EveryMethodCarriesTheKeyAndJsonTypeAndTheBearerOnlyWhenGiven) {
    const BackendClient client = BackendClient::create();
    ASSERT_TRUE(client.send(HttpMethod::Get, client.rest_url("/user_profiles?select=id"), "token-1"));
    ASSERT_TRUE(client.send(HttpMethod::Delete, client.rest_url("/vault_entries?id=eq.1"), std::nullopt));
    ASSERT_TRUE(client.send(HttpMethod::Post, client.auth_url("/logout"), "token-2"));

    auto get = standins->requests_to("GET", "/rest/v1/user_profiles");
    ASSERT_EQ(get.size(), 1u);
    EXPECT_EQ(get[0].query, "select=id");
    EXPECT_EQ(get[0].header("apikey"), standins->anon_key());
    EXPECT_EQ(get[0].header("content-type"), "application/json");
    EXPECT_EQ(get[0].header("authorization"), "Bearer token-1");

    auto del = standins->requests_to("DELETE", "/rest/v1/vault_entries");
    ASSERT_EQ(del.size(), 1u);
    EXPECT_EQ(del[0].header("content-type"), "application/json");
    EXPECT_EQ(del[0].header("authorization"), "");

    auto post = standins->requests_to("POST", "/auth/v1/logout");
    ASSERT_EQ(post.size(), 1u);
    EXPECT_EQ(post[0].body, "");
}

TEST_F(BackendClientTest, TheOriginIsUsedAsGiven) {
    ScopedEnv slash("TOLVARIUM_SUPABASE_URL", standins->base_url() + "/");
    ScopedEnv empty_key("TOLVARIUM_SUPABASE_ANON_KEY", "");
    const BackendClient client = BackendClient::create();
    EXPECT_EQ(client.auth_url("/user"), standins->base_url() + "//auth/v1/user");
    EXPECT_EQ(client.anon_key(), "");
    ScopedEnv unset("TOLVARIUM_SUPABASE_URL", std::nullopt);
    EXPECT_EQ(BackendClient::create().url(), kDefaultBackendUrl);
    ScopedEnv not_utf8("TOLVARIUM_SUPABASE_URL", std::string("http://\xff"));
    EXPECT_EQ(BackendClient::create().url(), kDefaultBackendUrl);
}

TEST_F(BackendClientTest, TransportFailuresAreOfflineOnlyWithoutAConnectionOrOnTimeOut) {
    const BackendClient slow(standins->base_url(), standins->anon_key(), 300ms);
    standins::FaultSpec delay;
    delay.path = "/auth/v1/user";
    delay.delay = 2000ms;
    standins->add_fault(delay);
    auto timed_out = slow.send(HttpMethod::Get, slow.auth_url("/user"), "t");
    ASSERT_FALSE(timed_out);
    EXPECT_EQ(timed_out.error().kind(), CloudError::Kind::Network);
    EXPECT_TRUE(timed_out.error().text().starts_with("Sin conexión: ")) << timed_out.error().text();

    standins::FaultSpec drop;
    drop.path = "/auth/v1/logout";
    drop.status = 200;
    drop.drop_connection = true;
    standins->add_fault(drop);
    const BackendClient client = BackendClient::create();
    auto dropped = client.send(HttpMethod::Post, client.auth_url("/logout"), "t");
    ASSERT_FALSE(dropped) << dropped->status;
    EXPECT_EQ(dropped.error().kind(), CloudError::Kind::Server) << dropped.error().text();
    EXPECT_TRUE(dropped.error().text().starts_with("Error del servidor: ")) << dropped.error().text();

    take_backend_offline();
    const BackendClient offline = BackendClient::create();
    auto refused = offline.send(HttpMethod::Get, offline.auth_url("/user"), "t");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), CloudError::Kind::Network) << refused.error().text();
}

// A server that answers, then sends its body a byte at a time, is reachable: running out of time
// on it says that its reply came too slowly, never that the device is offline.
TEST_F(BackendClientTest, AReplyThatDripsPastTheTimeOutIsSlowNotOffline) {
    httplib::Server dripping;
    dripping.Get("/auth/v1/user", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/json", [](std::size_t sent, httplib::DataSink& sink) {
            if (sent >= 40) {
                sink.done();
                return true;
            }
            std::this_thread::sleep_for(100ms);
            return sink.write(" ", 1);
        });
    });
    const int port = dripping.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { dripping.listen_after_bind(); });
    const BackendClient client(fmt::format("http://127.0.0.1:{}", port), "k", 600ms);
    auto slow = client.send(HttpMethod::Get, client.auth_url("/user"), "t");
    dripping.stop();
    serving.join();
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error().kind(), CloudError::Kind::Server) << "the session is not ended for it, nor called offline";
    EXPECT_TRUE(slow.error().text().starts_with("Error del servidor: la respuesta llegó demasiado despacio")) << slow.error().text();
}

TEST_F(BackendClientTest, ARedirectIsNotFollowedSoTheKeyAndTokenStayWithTheBackend) {
    httplib::Server elsewhere;
    int elsewhere_hits = 0;
    elsewhere.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++elsewhere_hits;
        res.set_content("{}", "application/json");
    });
    const int elsewhere_port = elsewhere.bind_to_any_port("127.0.0.1");
    std::thread elsewhere_thread([&] { elsewhere.listen_after_bind(); });

    httplib::Server backend;
    backend.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("http://127.0.0.1:" + std::to_string(elsewhere_port) + "/steal", 302);
    });
    const int backend_port = backend.bind_to_any_port("127.0.0.1");
    std::thread backend_thread([&] { backend.listen_after_bind(); });
    while (!elsewhere.is_running() || !backend.is_running()) std::this_thread::sleep_for(5ms);

    const BackendClient client("http://127.0.0.1:" + std::to_string(backend_port), "the-key");
    auto reply = client.send(HttpMethod::Get, client.auth_url("/user"), "the-token");
    backend.stop();
    elsewhere.stop();
    backend_thread.join();
    elsewhere_thread.join();
    ASSERT_TRUE(reply) << reply.error().text();
    EXPECT_EQ(reply->status, 302);
    EXPECT_EQ(elsewhere_hits, 0);
}

// A reply is kept up to its bound and no further, whether it declares its length or not: one
// byte past the bound fails the request as a Server error instead of reaching a reader. Only the
// listing may ask for its larger bound.
TEST_F(BackendClientTest, AReplyIsKeptUpToItsBoundAndRefusedPastIt) {
    httplib::Server backend;
    backend.Get(R"(/rest/v1/(declared|chunked)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        const std::size_t size = std::stoull(req.matches[2].str());
        if (req.matches[1] == "declared") {
            res.set_content(std::string(size, ' '), "application/json");
            return;
        }
        res.set_chunked_content_provider("application/json", [size](std::size_t offset, httplib::DataSink& sink) {
            static const std::string chunk(64 * 1024, ' ');
            if (offset >= size) {
                sink.done();
                return true;
            }
            return sink.write(chunk.data(), std::min(chunk.size(), size - offset));
        });
    });
    const int port = backend.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { backend.listen_after_bind(); });
    while (!backend.is_running()) std::this_thread::sleep_for(5ms);
    const BackendClient client("http://127.0.0.1:" + std::to_string(port), "key");

    struct Case {
        std::size_t size;
        std::size_t limit;
        bool kept;
    };
    const std::vector<Case> cases = {
        {kDefaultReplyLimit, kDefaultReplyLimit, true},
        {kDefaultReplyLimit + 1, kDefaultReplyLimit, false},
        {kDefaultReplyLimit + 1, kListingReplyLimit, true},
        {kListingReplyLimit + 1, kListingReplyLimit, false},
    };
    for (const char* mode : {"declared", "chunked"}) {
        for (const Case& c : cases) {
            const std::string path = fmt::format("/{}/{}", mode, c.size);
            auto reply = client.send(HttpMethod::Get, client.rest_url(path), "t", std::nullopt, {}, c.limit);
            if (c.kept) {
                ASSERT_TRUE(reply) << path << ": " << reply.error().text();
                EXPECT_EQ(reply->body.size(), c.size) << path;
            } else {
                ASSERT_FALSE(reply) << path << " kept " << reply->body.size() << " bytes";
                EXPECT_EQ(reply.error().kind(), CloudError::Kind::Server) << path;
                EXPECT_EQ(reply.error().text(),
                          fmt::format("Error del servidor: la respuesta supera el tamaño máximo de {} bytes", c.limit))
                    << path;
            }
        }
    }
    // Without a bound of its own a request has the default one.
    EXPECT_FALSE(client.send(HttpMethod::Get, client.rest_url(fmt::format("/chunked/{}", kDefaultReplyLimit + 1)), "t"));
    backend.stop();
    serving.join();
}

TEST_F(BackendClientTest, AHeaderValueWithAControlCharacterSendsNothing) {
    const BackendClient client = BackendClient::create();
    auto refused = client.send(HttpMethod::Get, client.auth_url("/user"), "token\r\nX-Injected: 1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), CloudError::Kind::Server);
    EXPECT_TRUE(standins->requests().empty());
}

TEST_F(BackendClientTest, ARefusedReplyIsMappedWithTheCallersLabel) {
    const BackendClient client = BackendClient::create();
    auto refused = require_success(client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"),
                                               std::nullopt, nlohmann::json{{"email", "x@example.com"}, {"password", "p"}}),
                                   "inicio de sesión");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "Email o contraseña incorrectos.");
}

}  // namespace
}  // namespace tolvarium::testing
