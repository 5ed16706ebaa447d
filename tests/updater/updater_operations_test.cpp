// The updater's framework operations as a page of the main window calls them, on the headless
// backend against the stand-in feed.

#include "platform/updater/updater_operations.hpp"

#include <gtest/gtest.h>

#include <future>

#include "platform/headless/headless_app.hpp"
#include "standins/update_package.hpp"
#include "updater/updater_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

struct Reply {
    bool ok = false;
    json value;
};

class UpdaterOperations : public UpdaterFixture {
protected:
    void SetUp() override {
        UpdaterFixture::SetUp();
        AppConfig config;
        config.version = "1.0.6";
        WindowOptions main;
        main.label = "main";
        config.windows.push_back(main);
        config.updater = UpdaterOptions{feed->feed_url(), feed->feed_public_key_base64(), feed->update_token(),
                                        root().string()};
        app = std::make_unique<HeadlessApp>(std::move(config));
        ASSERT_TRUE(app->start(AppBuilder{}));
    }
    void TearDown() override {
        if (app) app->stop();
    }

    Reply call(const std::string& command, json args) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        IpcRequest request;
        request.command = command;
        request.payload = std::move(args);
        request.window = app->get_window("main");
        request.reply = IpcReply([promise](bool ok, std::string text) { promise->set_value({ok, json::parse(text)}); });
        app->deliver(std::move(request));
        return future.get();
    }

    std::vector<json> channel_messages(std::int64_t channel) {
        std::vector<json> messages;
        for (const json& call : app->recorder().calls_named("window.channel_message")) {
            if (call["channel"] == channel) messages.push_back(call["message"]);
        }
        return messages;
    }

    std::unique_ptr<HeadlessApp> app;
};

TEST_F(UpdaterOperations, CheckDownloadInstallAndRestartTheInstalledVersion) {
    Reply found = call("plugin:updater|check", {{"headers", json::array()}});
    ASSERT_TRUE(found.ok) << found.value;
    EXPECT_EQ(found.value["version"], "1.0.7");
    EXPECT_EQ(found.value["currentVersion"], "1.0.6");
    EXPECT_EQ(found.value["body"], "Mejoras de estabilidad.");
    ASSERT_TRUE(found.value["rid"].is_number_integer());

    Reply done = call("plugin:updater|download_and_install", {{"rid", found.value["rid"]}, {"onEvent", 7}});
    ASSERT_TRUE(done.ok) << done.value;
    EXPECT_TRUE(done.value.is_null());
    // Every progress message reached the page before the answer.
    std::vector<json> messages = channel_messages(7);
    ASSERT_GE(messages.size(), 3u);
    const std::size_t length = standins::program_package("1.0.7").size();
    EXPECT_EQ(messages.front(), (json{{"event", "Started"}, {"data", {{"contentLength", length}}}}));
    EXPECT_EQ(messages.back(), (json{{"event", "Finished"}}));
    std::size_t received = 0;
    for (std::size_t i = 1; i + 1 < messages.size(); ++i) {
        ASSERT_EQ(messages[i]["event"], "Progress");
        received += messages[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, length);
    EXPECT_EQ(current_program_text(), "#!/bin/sh\necho 'Tolvarium 1.0.7'\n");

    EXPECT_TRUE(call("plugin:process|restart", json::object()).ok);
    auto restarts = app->recorder().calls_named("app.restart");
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0]["program"], (root() / "current" / "tolvarium").string());
}

TEST_F(UpdaterOperations, AFailedInstallAnswersItsTextAndRestartKeepsTheRunningProgram) {
    ASSERT_EQ(feed->configure_feed({{"tamper_signature", true}}), "");
    Reply found = call("plugin:updater|check", json::object());
    ASSERT_TRUE(found.ok);
    Reply done = call("plugin:updater|download_and_install", {{"rid", found.value["rid"]}, {"onEvent", 1}});
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.value, "La firma no corresponde al paquete descargado: la actualización no se instala");
    EXPECT_EQ(current_program_text(), old_program);

    EXPECT_FALSE(call("plugin:updater|download_and_install", {{"rid", 999}}).ok);
    EXPECT_TRUE(call("plugin:process|restart", json::object()).ok);
    EXPECT_EQ(app->recorder().calls_named("app.restart").at(0)["program"], "/proc/self/exe");
}

TEST_F(UpdaterOperations, APackagedInstallNeverAsksTheFeed) {
    ScopedEnv flatpak("FLATPAK_ID", std::string("com.tolvarium.desktop"));
    Reply found = call("plugin:updater|check", json::object());
    ASSERT_TRUE(found.ok);
    EXPECT_TRUE(found.value.is_null());
    EXPECT_TRUE(feed->requests_to("GET", "/feed/latest.json").empty());
}

TEST_F(UpdaterOperations, APackagedInstallIsNeverUnpackedOver) {
    Reply found = call("plugin:updater|check", json::object());
    ASSERT_TRUE(found.ok) << found.value;
    ScopedEnv flatpak("FLATPAK_ID", std::string("com.tolvarium.desktop"));
    Reply done = call("plugin:updater|download_and_install", {{"rid", found.value["rid"]}, {"onEvent", 3}});
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.value, kUpdateByPackageManager);
    EXPECT_TRUE(channel_messages(3).empty());
    EXPECT_TRUE(feed->requests_to("GET", "/feed/packages/tolvarium_1.0.7_amd64.tar.gz").empty());
    EXPECT_EQ(current_program_text(), old_program);
    EXPECT_EQ(entries(root()), (std::vector<std::string>{"current", "versions"}));
}

}  // namespace
}  // namespace tolvarium::testing
