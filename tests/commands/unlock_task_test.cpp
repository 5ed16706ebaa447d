#include "app/bindings/unlock_task.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <latch>
#include <thread>

#include "command_test_support.hpp"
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

// vault_unlock bound as the program binds it, behind the real dispatcher on a runtime with two
// workers; each derivation waits at a gate the test opens.
class UnlockTaskTest : public testing::SharedVaultTest {
protected:
    UnlockTaskTest() : app(AppConfig{"Tolvarium", "1.0.6", "id", {}, std::nullopt}) {
        testing::write_key_check(vault, testing::kKnownSalt, right_key);
        app.states().manage(state);
        UnlockServices services;
        services.derive = [this](std::string_view password, std::string_view) -> std::expected<SecretKey, std::string> {
            ++deriving;
            gate.wait();
            return password == "right" ? right_key : testing::test_key(99);
        };
        bindings.bind_deferred("vault_unlock", unlock_task(runtime, services));
        bindings.bind_raw("trigger_sync", [](const CommandSpec&, DecodedArgs&, CallContext&) -> CommandOutcome {
            return std::string("{\"uploaded\":0}");
        });
    }
    ~UnlockTaskTest() override {
        open_gate();
        runtime.stop();
    }

    std::future<Reply> send(const std::string& command, json args) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        IpcRequest request;
        request.command = command;
        request.payload = std::move(args);
        request.reply = IpcReply([promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
        EXPECT_TRUE(dispatcher.invoke_handler(app, request));
        return future;
    }

    // Waits until `count` derivations have reached the gate.
    void wait_for_derivations(int count) {
        while (deriving.load() < count) std::this_thread::sleep_for(1ms);
    }

    void open_gate() {
        if (!opened.exchange(true)) gate.count_down();
    }

    SecretKey right_key = testing::test_key(21);
    std::atomic<int> deriving{0};
    std::latch gate{1};
    std::atomic<bool> opened{false};
    HeadlessApp app;
    CommandBindings bindings;
    Runtime runtime{2, 4};
    Dispatcher dispatcher{bindings, runtime};
};

TEST_F(UnlockTaskTest, AnotherTaskCompletesWhileTwoUnlocksDerive) {
    auto right = send("vault_unlock", {{"password", "right"}});
    auto wrong = send("vault_unlock", {{"password", "wrong"}});
    wait_for_derivations(2);

    // Both workers would be held by now if an unlock waited for its derivation on one.
    auto other = send("trigger_sync", json::object());
    ASSERT_EQ(other.wait_for(60s), std::future_status::ready) << "the other task found no free worker";
    EXPECT_EQ(other.get().text, "{\"uploaded\":0}");
    EXPECT_EQ(right.wait_for(0s), std::future_status::timeout);

    open_gate();
    EXPECT_EQ(right.get().text, "true");
    EXPECT_EQ(wrong.get().text, "false");
    EXPECT_FALSE(vault.is_locked());
    EXPECT_EQ(testing::count_log_events(vault, "unlock_ok"), 1u);
    EXPECT_EQ(testing::count_log_events(vault, "unlock_fail"), 1u);
}

TEST_F(UnlockTaskTest, AnAttemptDroppedByAStoppedRuntimeIsAnsweredAndNotCounted) {
    // The derivation's runtime has stopped (the program is ending): the admitted attempt never
    // derives, and its count is taken back.
    Runtime stopped(1, 1);
    stopped.stop();
    CommandBindings own;
    UnlockServices services;
    services.derive = [this](std::string_view, std::string_view) -> std::expected<SecretKey, std::string> {
        ++deriving;
        return right_key;
    };
    own.bind_deferred("vault_unlock", unlock_task(stopped, services));
    Dispatcher on_stopped{own, runtime};
    IpcRequest request;
    request.command = "vault_unlock";
    request.payload = json{{"password", "right"}};
    std::promise<Reply> promise;
    request.reply = IpcReply([&promise](bool ok, std::string text) { promise.set_value({ok, std::move(text)}); });
    ASSERT_TRUE(on_stopped.invoke_handler(app, request));

    Reply answer = promise.get_future().get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.text, "\"request dropped without an answer\"");
    EXPECT_EQ(deriving.load(), 0);
    EXPECT_EQ(vault.failed_attempts(), 0u);
    EXPECT_TRUE(vault.is_locked());
}

TEST_F(UnlockTaskTest, AttemptsEndingBeforeTheDerivationAnswerAtOnce) {
    vault.set_backoff(3, WallTime(std::chrono::system_clock::now() + 5min));
    Reply blocked = send("vault_unlock", {{"password", "right"}}).get();
    EXPECT_FALSE(blocked.ok);
    EXPECT_TRUE(blocked.text.starts_with("\"Demasiados intentos fallidos. Espera ")) << blocked.text;
    EXPECT_EQ(send("vault_unlock", json::object()).get().text,
              "\"invalid args `password` for command `vault_unlock`: command vault_unlock missing required key password\"");
    EXPECT_EQ(deriving.load(), 0);
}

}  // namespace
}  // namespace tolvarium
