// The whole program on the testhost, pointed at the stand-in feed by the three variables: the
// page's update check and download, with the progress arriving on the page's channel.

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "helpers/temp_dir.hpp"
#include "helpers/testhost_process.hpp"
#include "platform/app_identity.hpp"
#include "standins/standins.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

TEST(TestHostUpdate, ThePageChecksDownloadsAndSeesTheProgressOnItsChannel) {
    ScopedEnv offer("TOLVARIUM_STANDINS_FEED_VERSION", std::string("1.0.7"));
    auto feed = standins::StandIns::start();
    ASSERT_TRUE(feed) << feed.error();
    // The address, key and token exist only once the feed runs, and they must be in the
    // environment before the testhost starts below.
    ScopedEnv url("TOLVARIUM_UPDATE_URL", (*feed)->feed_url());
    ScopedEnv key("TOLVARIUM_UPDATE_PUBKEY", (*feed)->feed_public_key_base64());
    ScopedEnv token("TOLVARIUM_UPDATE_TOKEN", (*feed)->update_token());
    TempDir data;
    TestHostProcess host(data.path().string());
    ASSERT_TRUE(host.ready()) << host.ready_line();

    // The page's event stream, read until the channel's last message.
    std::promise<void> connected;
    std::promise<std::vector<json>> messages;
    // The event stream stays open while commands run, so it is read on its own thread; the two
    // promises hand its progress and its result back to the test.
    std::thread reader([&] {
        std::string stream;
        std::vector<json> seen;
        bool announced = false;
        host.client().Get("/__ipc/main/events", host.auth(), [&](const char* bytes, std::size_t length) {
            stream.append(bytes, length);
            // A promise can be set only once, so the flag keeps later chunks from announcing
            // again. The search runs over the gathered text because the marker may be split
            // between chunks.
            if (!announced && stream.find(": connected") != std::string::npos) {
                announced = true;
                connected.set_value();
            }
            // A chunk can hold part of an event or several, so an event is taken only when its
            // closing blank line has arrived. For "data: {}\n\n" the data starts at 0 and ends at
            // 8: skipping the 6 characters of "data: " leaves the 2 characters "{}", and 10 are
            // erased.
            for (std::size_t at; (at = stream.find("data: ")) != std::string::npos && stream.find("\n\n", at) != std::string::npos;) {
                std::size_t end = stream.find("\n\n", at);
                seen.push_back(json::parse(stream.substr(at + 6, end - at - 6)));
                stream.erase(0, end + 2);
                if (seen.back().value("message", json::object()).value("event", "") == "Finished") {
                    messages.set_value(seen);
                    // Returning false ends the request, which lets the thread finish and be
                    // joined.
                    return false;
                }
            }
            return true;
        });
    });
    // No command is sent until the stream is connected, so the first progress message can't be
    // missed.
    ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    json found = host.call("plugin:updater|check", {{"headers", json::array()}});
    ASSERT_EQ(found["ok"], true) << found;
    EXPECT_EQ(found["value"]["version"], "1.0.7");
    EXPECT_EQ((*feed)->requests_to("GET", "/feed/latest.json").at(0).header("x-tolvarium-token"), (*feed)->update_token());

    // The rid from the check names the found update, and 3 is the channel number that the messages
    // must carry back.
    json done = host.call("plugin:updater|download_and_install", {{"rid", found["value"]["rid"]}, {"onEvent", 3}});
    EXPECT_EQ(done["ok"], true) << done;
    auto arrived = messages.get_future();
    // The command's answer and the event stream travel separately, so the last message may still
    // be on its way when the call returns.
    ASSERT_EQ(arrived.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    reader.join();
    std::vector<json> seen = arrived.get();
    // Started, at least one progress message and Finished; the number of progress messages isn't
    // fixed.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen.front()["channel"], 3);
    EXPECT_EQ(seen.front()["message"]["event"], "Started");
    EXPECT_EQ(seen.back(), (json{{"channel", 3}, {"message", {{"event", "Finished"}}}}));

    // Installed beside the test's data, never beside the build.
    std::ifstream program(data.path() / kAppIdentifier / "installed-program" / "current" / "tolvarium");
    std::stringstream text;
    text << program.rdbuf();
    // The installed script prints the offered version, which shows that the downloaded package is
    // the one in use.
    EXPECT_EQ(text.str(), "#!/bin/sh\necho 'Tolvarium 1.0.7'\n");
}

}  // namespace
}  // namespace tolvarium::testing
