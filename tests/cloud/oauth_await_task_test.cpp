// cloud_oauth_await bound as the program binds it, behind the real dispatcher on a runtime with
// two workers: awaits that wait for the browser hold no worker, so other task commands are
// served meanwhile; the callback ends the wait at once, and the time-out still answers.

#include "app/bindings/oauth_await_task.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "cloud/oauth/code_exchange.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "platform/headless/headless_app.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

struct Reply {
    bool ok = false;
    std::string text;
};

class OAuthAwaitTaskTest : public ::testing::Test {
protected:
    OAuthAwaitTaskTest() : app(AppConfig{"Tolvarium", "1.0.6", "id", {}, std::nullopt}) {
        oauth->timings.await_timeout = 60s;
        app.states().manage(oauth);
        // The vault state whose backend the exchange asks; nothing here reaches it.
        app.states().manage(std::make_shared<SharedVault>(Vault(std::move(*Connection::open(":memory:")))));
        bindings.bind_deferred("cloud_oauth_await", oauth_await_task(runtime));
        // Another task command: it answers at once.
        bindings.bind_raw("cloud_forgot_password", [](const CommandSpec&, DecodedArgs&, CallContext&) -> CommandOutcome {
            return std::string("null");
        });
    }
    ~OAuthAwaitTaskTest() override { runtime.stop(); }

    std::future<Reply> send(const std::string& command, json args = json::object()) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        IpcRequest request;
        request.command = command;
        request.payload = std::move(args);
        request.reply = IpcReply([promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
        EXPECT_TRUE(dispatcher.invoke_handler(app, request));
        return future;
    }

    std::shared_ptr<OAuthShared> oauth = std::make_shared<OAuthShared>();
    HeadlessApp app;
    CommandBindings bindings;
    Runtime runtime{2, 2};
    Dispatcher dispatcher{bindings, runtime};
};

TEST_F(OAuthAwaitTaskTest, AwaitsHoldNoWorkerAndEndByTheCallbackOrTheirTimeOut) {
    // More awaits than workers: if each held one, nothing else could run.
    std::vector<std::future<Reply>> awaits;
    for (int i = 0; i < 3; ++i) awaits.push_back(send("cloud_oauth_await"));

    for (int round = 0; round < 3; ++round) {
        auto other = send("cloud_forgot_password", {{"email", "ana@example.com"}});
        ASSERT_EQ(other.wait_for(20s), std::future_status::ready) << "the other task found no free worker";
        EXPECT_EQ(other.get().text, "null");
    }
    for (auto& await : awaits) EXPECT_EQ(await.wait_for(0s), std::future_status::timeout);

    // The browser came back with an error: every await answers it, long before the time-out.
    oauth->error.set("access_denied");
    oauth->announce_callback();
    for (auto& await : awaits) {
        ASSERT_EQ(await.wait_for(20s), std::future_status::ready);
        const Reply reply = await.get();
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.text, "\"access_denied\"");
    }

    // The timer's other two ends: a callback that came first, and none at all.
    oauth->reset();
    oauth->error.set("Denied by user");
    oauth->announce_callback();
    auto late = send("cloud_oauth_await");
    ASSERT_EQ(late.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(late.get().text, "\"Denied by user\"");

    oauth->reset();
    oauth->timings.await_timeout = 200ms;
    auto nobody = send("cloud_oauth_await");
    ASSERT_EQ(nobody.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(nobody.get().text, json(std::string(kOAuthAwaitTimedOut)).dump());
}

}  // namespace
}  // namespace tolvarium
