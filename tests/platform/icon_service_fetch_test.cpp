#include "platform/icon_service_fetch.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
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
