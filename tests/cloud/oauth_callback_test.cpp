// The loopback callback: what one request does to the shared attempt, and when a server stops.

#include <gtest/gtest.h>
#include <httplib.h>

#include <thread>

#include "cloud/oauth/callback_handler.hpp"
#include "cloud/oauth/callback_pages.hpp"
#include "cloud/oauth/callback_server.hpp"
#include "helpers/slow_clients.hpp"
#include "support/http/form_decoding.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kState = "attempt-state-of-the-current-try";

std::shared_ptr<OAuthShared> shared_for(const std::string& state) {
    auto shared = std::make_shared<OAuthShared>();
    shared->attempt.set(OAuthAttempt{state, "verifier"});
    return shared;
}

struct QueryCase {
    std::string query;
    std::optional<std::string> code;
    std::optional<std::string> error;
};

TEST(OAuthCallbackHandler, StoresWhatTheQueryCarriesForTheCurrentAttempt) {
    const std::string state = std::string("state=") + kState;
    const std::vector<QueryCase> cases = {
        {state + "&code=abc", "abc", std::nullopt},
        {state + "&error=access_denied&error_description=Denied+by+user", std::nullopt, "Denied by user"},
        {state + "&error=access_denied", std::nullopt, "access_denied"},
        {state, std::nullopt, "No se recibió el código de autorización"},
        {state + "&unrelated=1", std::nullopt, "No se recibió el código de autorización"},
        {state + "&code=a&code=b", "b", std::nullopt},
        {state + "&code=", "", std::nullopt},
        {state + "&code=abc&error=x", "abc", std::nullopt},
        // An error text stays the text it was: markup in it is no markup to anyone downstream.
        {state + "&error_description=%3Cimg+src%3Dx+onerror%3Dalert(1)%3E", std::nullopt, "<img src=x onerror=alert(1)>"},
    };
    for (const QueryCase& c : cases) {
        auto shared = shared_for(kState);
        const CallbackAnswer answer = handle_oauth_callback(decode_form_query(c.query), *shared, kState);
        EXPECT_EQ(answer.status, 200) << c.query;
        EXPECT_EQ(answer.page, kOAuthDonePage) << c.query;
        EXPECT_EQ(shared->code.get(), c.code) << c.query;
        EXPECT_EQ(shared->error.get(), c.error) << c.query;
        EXPECT_TRUE(shared->received.load()) << c.query;
    }
}

TEST(OAuthCallbackHandler, ACodeKeepsAnEarlierErrorAndAnErrorKeepsAnEarlierCode) {
    auto shared = shared_for(kState);
    shared->error.set("earlier");
    handle_oauth_callback(decode_form_query(std::string("state=") + kState + "&code=abc"), *shared, kState);
    EXPECT_EQ(shared->error.get(), "earlier");
    handle_oauth_callback(decode_form_query(std::string("state=") + kState + "&error=x"), *shared, kState);
    EXPECT_EQ(shared->code.get(), "abc");
    EXPECT_EQ(shared->error.get(), "x");
}

TEST(OAuthCallbackHandler, ACallbackOfAnotherAttemptChangesNothing) {
    struct Case {
        const char* what;
        std::string query;
        std::string server_state;
        std::string current_state;
    };
    const std::vector<Case> cases = {
        {"no state", "code=abc", kState, kState},
        {"another state", "state=guess&code=abc", kState, kState},
        {"a longer state", std::string("state=") + kState + "x&code=abc", kState, kState},
        {"an empty state", "state=&code=abc", kState, kState},
        // The server of an older attempt, reached with its own state after a newer start.
        {"an older attempt's server", "state=older&code=abc", "older", kState},
        // The newer state sent to an older attempt's server.
        {"the newer state at an older server", std::string("state=") + kState + "&code=abc", "older", kState},
    };
    for (const Case& c : cases) {
        auto shared = shared_for(c.current_state);
        const CallbackAnswer answer = handle_oauth_callback(decode_form_query(c.query), *shared, c.server_state);
        EXPECT_EQ(answer.status, 400) << c.what;
        EXPECT_EQ(answer.page, kOAuthRefusedPage) << c.what;
        EXPECT_FALSE(shared->received.load()) << c.what;
        EXPECT_FALSE(shared->code.get()) << c.what;
        EXPECT_FALSE(shared->error.get()) << c.what;
    }
    // After a reset no attempt is current, so even the old right state is refused.
    auto shared = shared_for(kState);
    shared->reset();
    EXPECT_EQ(handle_oauth_callback(decode_form_query(std::string("state=") + kState + "&code=a"), *shared, kState).status,
              400);
}

TEST(OAuthCallbackPages, CarryNoScriptNoFormAndSayTheSignInIsDone) {
    for (std::string_view page : {kOAuthDonePage, kOAuthRefusedPage}) {
        EXPECT_EQ(page.find("<script"), std::string_view::npos);
        EXPECT_EQ(page.find("<form"), std::string_view::npos);
        EXPECT_NE(page.find("<html lang=\"es\">"), std::string_view::npos);
    }
    EXPECT_NE(kOAuthDonePage.find("Autenticación completada"), std::string_view::npos);
    EXPECT_NE(kOAuthDonePage.find("Puedes cerrar esta pestaña y volver a Tolvarium."), std::string_view::npos);
}

// The browser's tab shows the product's icon: a PNG icon link to the maker's media host, in the
// document's head.
TEST(OAuthCallbackPages, NameTheProductsIconInTheirHead) {
    for (std::string_view page : {kOAuthDonePage, kOAuthRefusedPage}) {
        const auto head_start = page.find("<head>");
        const auto head_end = page.find("</head>");
        ASSERT_NE(head_end, std::string_view::npos);
        const std::string_view head = page.substr(head_start, head_end - head_start);
        EXPECT_NE(head.find(R"(<link rel="icon" type="image/png" href="https://tolvarium.com/)"), std::string_view::npos) << head;
    }
}

// A running callback server, reached over HTTP on its loopback port.
class OAuthCallbackServer : public ::testing::Test {
protected:
    void start(std::chrono::milliseconds max_wait = 60s, std::chrono::milliseconds grace = 200ms) {
        shared = shared_for(kState);
        shared->timings.server_max_wait = max_wait;
        shared->timings.shutdown_grace = grace;
        auto bound = start_oauth_callback_server(shared, kState);
        ASSERT_TRUE(bound) << bound.error();
        port = *bound;
    }
    httplib::Result request(const std::string& method, const std::string& target) const {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(2);
        client.set_read_timeout(5);
        if (method == "HEAD") return client.Head(target.c_str());
        if (method == "POST") return client.Post(target.c_str(), "", "text/plain");
        if (method == "DELETE") return client.Delete(target.c_str());
        return client.Get(target.c_str());
    }
    bool listening() const {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(1);
        return static_cast<bool>(client.Get("/"));
    }
    // Until the port refuses connections; false when it still listens after `limit`.
    bool stops_within(std::chrono::milliseconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            if (!listening()) return true;
            std::this_thread::sleep_for(50ms);
        }
        return !listening();
    }

    std::shared_ptr<OAuthShared> shared;
    std::uint16_t port = 0;
    const std::string good = std::string("/callback?state=") + kState + "&code=abc";
};

TEST_F(OAuthCallbackServer, OnlyAGetOnCallbackOfThisAttemptIsHandled) {
    start();
    struct Case {
        const char* method;
        std::string target;
        int status;
    };
    const std::vector<Case> refused = {
        {"HEAD", good, 405},  // a link prefetch must not complete the sign-in
        {"POST", good, 405},
        {"DELETE", good, 405},
        {"GET", std::string("/other?state=") + kState + "&code=abc", 404},
        {"GET", std::string("/%63allback?state=") + kState + "&code=abc", 404},
        {"GET", std::string("/callback/?state=") + kState + "&code=abc", 404},
        {"GET", "/callback?code=abc", 400},
        {"GET", "/callback?state=wrong&code=abc", 400},
    };
    for (const Case& c : refused) {
        auto reply = request(c.method, c.target);
        ASSERT_TRUE(reply) << c.method << " " << c.target;
        EXPECT_EQ(reply->status, c.status) << c.method << " " << c.target;
        EXPECT_FALSE(shared->received.load()) << c.method << " " << c.target;
    }
    EXPECT_FALSE(shared->code.get());
    EXPECT_TRUE(listening()) << "refused requests do not stop the server";

    auto reply = request("GET", good);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(reply->body, kOAuthDonePage);
    EXPECT_EQ(shared->code.get(), "abc");
    EXPECT_TRUE(shared->received.load());
    EXPECT_TRUE(stops_within(5s)) << "the server stops shortly after the first good callback";
}

TEST_F(OAuthCallbackServer, WithoutACallbackItStopsAfterItsWaitAndChangesNothing) {
    start(300ms, 100ms);
    EXPECT_TRUE(listening());
    EXPECT_TRUE(stops_within(5s));
    EXPECT_FALSE(shared->received.load());
    EXPECT_FALSE(shared->code.get());
    EXPECT_FALSE(shared->error.get());
}

// Any local program can open connections to the callback and say nothing. The browser that
// comes back meanwhile must still be served, in seconds, and the silent ones let go.
TEST_F(OAuthCallbackServer, ABrowserIsServedWhileThreeHundredSilentConnectionsAreOpen) {
    start();
    SlowClients flood(port);
    ASSERT_EQ(flood.open_silent(300), 300);

    httplib::Client browser("127.0.0.1", port);
    browser.set_connection_timeout(5);
    browser.set_read_timeout(20);
    auto reply = browser.Get(good.c_str());
    ASSERT_TRUE(reply) << "the browser's callback was not answered: " << httplib::to_string(reply.error());
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(shared->code.get(), "abc");
    EXPECT_TRUE(shared->received.load());
    EXPECT_GE(flood.wait_closed_by_server(30s, 300), 300);
}

TEST_F(OAuthCallbackServer, ANewerAttemptsCallbackAlsoStopsAnOlderServer) {
    start();
    const std::uint16_t older = port;
    // A newer start: its own state, its own server, sharing the one state object.
    shared->reset();
    shared->attempt.set(OAuthAttempt{"newer", "verifier-2"});
    auto newer = start_oauth_callback_server(shared, "newer");
    ASSERT_TRUE(newer) << newer.error();

    // The older server, reached with its own state, cannot complete the newer attempt.
    auto late = request("GET", good);
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 400);
    EXPECT_FALSE(shared->received.load());

    port = *newer;
    auto reply = request("GET", "/callback?state=newer&code=fresh");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(shared->code.get(), "fresh");
    EXPECT_TRUE(stops_within(5s));
    port = older;
    EXPECT_TRUE(stops_within(5s));
}

}  // namespace
}  // namespace tolvarium::testing
