#include "platform/headless/headless_app.hpp"

#include <gtest/gtest.h>

#include <future>

namespace tolvarium {
namespace {

AppConfig config_with_main() {
    AppConfig config;
    config.product_name = "Tolvarium";
    config.version = "1.0.6";
    config.identifier = "com.tolvarium.desktop";
    WindowOptions main;
    main.label = "main";
    main.title = "Tolvarium";
    config.windows.push_back(main);
    return config;
}

struct Reply {
    bool ok = false;
    std::string text;
};

// Delivers one request as a page of `label` would and waits for its answer.
Reply call(HeadlessApp& app, const std::string& label, const std::string& command, nlohmann::json args) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    IpcRequest request;
    request.command = command;
    request.payload = std::move(args);
    request.window = app.get_window(label);
    request.reply = IpcReply([promise](bool ok, std::string text) { promise->set_value({ok, std::move(text)}); });
    app.deliver(std::move(request));
    return future.get();
}

TEST(HeadlessApp, RunsSetUpOnTheUiThreadAfterTheDeclaredWindowsExist) {
    HeadlessApp app(config_with_main());
    bool saw_main = false;
    bool on_ui = false;
    AppBuilder builder;
    builder.plugin(Plugin::SingleInstance).plugin(Plugin::Dialogs).setup([&](App& a) -> std::expected<void, std::string> {
        saw_main = a.get_window("main") != nullptr;
        on_ui = a.on_ui_thread();
        return {};
    });
    ASSERT_TRUE(app.start(builder).has_value());
    EXPECT_TRUE(saw_main);
    EXPECT_TRUE(on_ui);
    EXPECT_FALSE(app.on_ui_thread());
    auto plugins = app.recorder().calls_named("app.plugin");
    ASSERT_EQ(plugins.size(), 2u);
    EXPECT_EQ(plugins[0]["name"], "single-instance");
    EXPECT_EQ(plugins[1]["name"], "dialogs");
}

TEST(HeadlessApp, AFailingSetUpIsReportedAndNoLoopRuns) {
    HeadlessApp app(config_with_main());
    AppBuilder builder;
    builder.setup([](App&) -> std::expected<void, std::string> { return std::unexpected(std::string("boom")); });
    auto started = app.start(builder);
    ASSERT_FALSE(started.has_value());
    EXPECT_EQ(started.error(), "boom");
    app.stop();
    EXPECT_FALSE(app.exit_code().has_value());
    EXPECT_EQ(app.run_on_ui_thread([] {}).error(), "receiving on a closed channel");
}

TEST(HeadlessApp, ExitEndsTheLoopWithItsCodeAndLaterUiWorkIsRefused) {
    HeadlessApp app(config_with_main());
    ASSERT_TRUE(app.start(AppBuilder{}).has_value());
    ASSERT_TRUE(app.run_on_ui_thread([&] { app.exit(3); }).has_value());
    app.stop();
    EXPECT_EQ(app.exit_code(), 3);
    EXPECT_EQ(app.run_on_ui_thread([] {}).error(), "receiving on a closed channel");
}

TEST(HeadlessApp, CloseButtonDestroysTheWindowUnlessAHandlerPreventsIt) {
    HeadlessApp app(config_with_main());
    ASSERT_TRUE(app.start(AppBuilder{}).has_value());
    WindowOptions other;
    other.label = "other";
    ASSERT_TRUE(app.run_on_ui_thread([&] { ASSERT_TRUE(app.create_window(other).has_value()); }).has_value());
    app.get_window("main")->on_event([](WindowEvent& event) {
        if (event.kind() == WindowEventKind::CloseRequested) event.prevent_close();
    });
    ASSERT_TRUE(app.request_close("main").has_value());
    ASSERT_TRUE(app.request_close("other").has_value());
    EXPECT_NE(app.get_window("main"), nullptr);
    EXPECT_EQ(app.get_window("other"), nullptr);
}

TEST(HeadlessApp, ALabelInUseIsRefusedAndFreeAgainOnceItsWindowIsGone) {
    HeadlessApp app(config_with_main());
    ASSERT_TRUE(app.start(AppBuilder{}).has_value());
    WindowOptions again;
    again.label = "main";
    again.title = "second";
    std::expected<std::shared_ptr<Window>, std::string> refused;
    ASSERT_TRUE(app.run_on_ui_thread([&] { refused = app.create_window(again); }).has_value());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "a window with the label `main` already exists");
    EXPECT_EQ(app.headless_window("main")->options().title, "Tolvarium");

    ASSERT_TRUE(app.request_close("main").has_value());
    std::expected<std::shared_ptr<Window>, std::string> created;
    ASSERT_TRUE(app.run_on_ui_thread([&] { created = app.create_window(again); }).has_value());
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(app.headless_window("main")->options().title, "second");
}

TEST(HeadlessApp, CommandsGoToTheHandlerAndFrameworkOperationsAreCheckedPerWindow) {
    HeadlessApp app(config_with_main());
    AppBuilder builder;
    builder.invoke_handler([](IpcRequest& request) {
        if (request.command != "echo") return false;
        IpcRequest taken = std::move(request);
        taken.reply.resolve(std::get<nlohmann::json>(taken.payload).dump());
        return true;
    });
    ASSERT_TRUE(app.start(builder).has_value());

    Reply echoed = call(app, "main", "echo", {{"a", 1}});
    EXPECT_TRUE(echoed.ok);
    EXPECT_EQ(echoed.text, R"({"a":1})");
    EXPECT_EQ(call(app, "main", "nope", nlohmann::json::object()).text, "\"Command nope not found\"");

    Reply version = call(app, "main", "plugin:app|version", nlohmann::json::object());
    EXPECT_TRUE(version.ok);
    EXPECT_EQ(version.text, "\"1.0.6\"");
    // A request whose window is gone has no grants.
    Reply refused = call(app, "gone", "plugin:app|version", nlohmann::json::object());
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "\"plugin:app|version not allowed on window \"");

    // Window `main` may not hide itself; the quick-access window may.
    EXPECT_FALSE(call(app, "main", "plugin:window|hide", nlohmann::json::object()).ok);
    EXPECT_TRUE(app.headless_window("main")->visible());
    WindowOptions quick;
    quick.label = "quickaccess";
    ASSERT_TRUE(app.run_on_ui_thread([&] { ASSERT_TRUE(app.create_window(quick).has_value()); }).has_value());
    ASSERT_TRUE(call(app, "quickaccess", "plugin:window|hide", nlohmann::json::object()).ok);
    EXPECT_FALSE(app.headless_window("quickaccess")->visible());
}

TEST(HeadlessApp, EmittedEventsReachEverySubscriberInOrder) {
    HeadlessApp app(config_with_main());
    ASSERT_TRUE(app.start(AppBuilder{}).has_value());
    auto first = app.events().subscribe();
    auto second = app.events().subscribe();
    ASSERT_TRUE(app.emit("tray-lock", nullptr).has_value());
    ASSERT_TRUE(app.emit("cloud-session-expired", nullptr).has_value());
    for (auto& subscription : {first, second}) {
        auto a = subscription->next(std::chrono::seconds(5));
        auto b = subscription->next(std::chrono::seconds(5));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->name, "tray-lock");
        EXPECT_EQ(b->name, "cloud-session-expired");
        EXPECT_TRUE(a->payload.is_null());
    }
}

TEST(HeadlessApp, DialogsAnswerFromTheQueueThenWithTheirDefaults) {
    HeadlessApp app(config_with_main());
    app.headless_dialogs().queue_answer(false);
    app.headless_dialogs().queue_answer("/tmp/backups");
    EXPECT_FALSE(app.dialogs().message({"t", "¿Seguro?", MessageKind::Warning, MessageButtons::YesNo}));
    EXPECT_EQ(app.dialogs().open({"Carpeta", true}), std::vector<std::string>{"/tmp/backups"});
    EXPECT_TRUE(app.dialogs().message({"t", "Hecho"}));
    EXPECT_TRUE(app.dialogs().open({"Carpeta", true}).empty());
}

}  // namespace
}  // namespace tolvarium
