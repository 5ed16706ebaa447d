#include "platform/icon_service_fetch.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace tolvarium {
namespace {

using namespace std::chrono_literals;

// An icon service on loopback that keeps its image elsewhere (a redirect, as a hosted one may),
// refuses unknown hosts and can answer without end.
class IconServiceFetchTest : public ::testing::Test {
protected:
    IconServiceFetchTest() {
        server.Get("/favicons", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string domain = req.get_param_value("domain");
            if (domain == "moved.example") return res.set_redirect(base() + "/kept/moved.png", 301);
            if (domain == "huge.example") return res.set_content(std::string(600 * 1024, 'x'), "image/png");
            if (domain == "loop.example") return res.set_redirect(base() + "/favicons?domain=loop.example", 302);
            if (domain == "bank.example") return res.set_content("png", "image/png");
            res.status = 404;
        });
        server.Get("/kept/moved.png", [](const httplib::Request& req, httplib::Response& res) {
            // Nothing of the program's travels with the redirect.
            res.set_content(req.has_header("Authorization") || req.has_header("apikey") ? "leak" : "moved", "image/x-icon");
        });
        port = server.bind_to_any_port("127.0.0.1");
        serving = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(5ms);
    }
    ~IconServiceFetchTest() override {
        server.stop();
        serving.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::optional<EntryIconImage> fetch(const std::string& domain) {
        return fetch_icon(base() + "/favicons?domain=" + domain + "&sz=24");
    }

    httplib::Server server;
    int port = 0;
    std::thread serving;
};

// A listener on one loopback address that only counts the connections it is offered: what an
// icon service could make the program reach on this machine (the extension bridge, a database).
class Canary {
public:
    Canary(int family, const char* address) {
        fd_ = ::socket(family, SOCK_STREAM, 0);
        sockaddr_storage storage{};
        socklen_t length = 0;
        if (family == AF_INET) {
            auto* in = reinterpret_cast<sockaddr_in*>(&storage);
            in->sin_family = AF_INET;
            ::inet_pton(AF_INET, address, &in->sin_addr);
            length = sizeof(sockaddr_in);
        } else {
            auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
            in6->sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, address, &in6->sin6_addr);
            length = sizeof(sockaddr_in6);
        }
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) == 0 && ::listen(fd_, 16) == 0 &&
                 ::getsockname(fd_, reinterpret_cast<sockaddr*>(&storage), &length) == 0;
        port_ = family == AF_INET ? ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port)
                                  : ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
        if (bound_) watching_ = std::thread([this] { watch(); });
    }
    ~Canary() {
        stop_ = true;
        if (watching_.joinable()) watching_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool bound() const { return bound_; }
    int port() const { return port_; }
    int connections() const { return connections_; }

private:
    void watch() {
        while (!stop_) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0) continue;
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            ::close(client);
        }
    }

    int fd_ = -1;
    bool bound_ = false;
    int port_ = 0;
    std::atomic<int> connections_{0};
    std::atomic<bool> stop_{false};
    std::thread watching_;
};

// The configured icon service is the program's own peer, trusted wherever it runs (here on
// loopback); where it sends the program next is not: a redirect to this machine is refused
// before any connection is made, in each of the forms an address of this machine can take.
TEST_F(IconServiceFetchTest, ARedirectToThisMachineIsRefusedBeforeAnyConnection) {
    struct Target {
        const char* name;
        int family;
        const char* listen_on;
        const char* url_host;
    };
    const Target targets[] = {
        {"127.0.0.1", AF_INET, "127.0.0.1", "127.0.0.1"},
        {"127.1.2.3", AF_INET, "127.1.2.3", "127.1.2.3"},
        {"::1", AF_INET6, "::1", "[::1]"},
        {"::ffff:127.0.0.1", AF_INET, "127.0.0.1", "[::ffff:127.0.0.1]"},
        {"a name of this machine", AF_INET, "127.0.0.1", "localhost"},
    };
    std::string aim;
    std::mutex aim_mutex;
    server.Get("/hostile", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(aim_mutex);
        res.set_redirect(aim, 302);
    });
    for (const auto& target : targets) {
        Canary canary(target.family, target.listen_on);
        ASSERT_TRUE(canary.bound()) << target.name;
        {
            std::lock_guard lock(aim_mutex);
            aim = "http://" + std::string(target.url_host) + ":" + std::to_string(canary.port()) + "/icon.png";
        }
        EXPECT_FALSE(fetch_icon(base() + "/hostile?domain=a.example&sz=24")) << target.name;
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(canary.connections(), 0) << target.name << ": the canary was reached";
    }
    // The canary does see a connection that is made (the control of the check above).
    Canary control(AF_INET, "127.0.0.1");
    httplib::Client client("127.0.0.1", control.port());
    client.set_connection_timeout(1);
    (void)client.Get("/");
    std::this_thread::sleep_for(50ms);
    EXPECT_GE(control.connections(), 1);
}

TEST_F(IconServiceFetchTest, AnswersTheImageWithItsTypeFollowingARedirect) {
    auto direct = fetch("bank.example");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->body, "png");
    EXPECT_EQ(direct->content_type, "image/png");
    auto moved = fetch("moved.example");
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->body, "moved");
    EXPECT_EQ(moved->content_type, "image/x-icon");
}

TEST_F(IconServiceFetchTest, AnswersNoneForAnErrorAnEndlessRedirectOrABodyPastTheBound) {
    for (const char* domain : {"unknown.example", "loop.example", "huge.example"}) EXPECT_FALSE(fetch(domain)) << domain;
    EXPECT_FALSE(fetch_icon("http://127.0.0.1:1/favicons?domain=a.example&sz=24")) << "nothing listening";
}

}  // namespace
}  // namespace tolvarium
