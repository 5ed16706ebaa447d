#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <optional>
#include <regex>
#include <future>
#include <thread>

#include "helpers/raw_http.hpp"
#include "helpers/slow_clients.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/testhost_process.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

class TestHostTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(host.ready()) << "no READY line: " << host.ready_line(); }

    TempDir tmp;
    TestHostProcess host{tmp.path().string()};
};

// The listening socket of `port` as /proc/net/tcp shows it: its local address in hex.
std::vector<std::string> listening_addresses(int port) {
    std::vector<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            auto colon = local.rfind(':');
            if (state == "0A" && std::stoi(local.substr(colon + 1), nullptr, 16) == port) found.push_back(local.substr(0, colon));
        }
    }
    return found;
}

TEST_F(TestHostTest, UnfinishedBodiesDoNotHoldUpOtherCalls) {
    SlowClients clients(static_cast<std::uint16_t>(host.port()));
    // Bodies that trickle in a byte at a time and would take hours to finish.
    clients.open_trickling(40,
                           "POST /__ipc/main HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Testhost-Token: " + host.token() +
                               "\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n{",
                           std::chrono::milliseconds(500));
    EXPECT_EQ(host.call("is_msix_package"), (json{{"ok", true}, {"value", false}, {"status", 200}}));
    EXPECT_EQ(host.call("plugin:app|version")["value"], "1.0.6");
}

// The command's own time in milliseconds, read from the Server-Timing header of its answer.
std::optional<double> native_millis(const httplib::Result& res, const std::string& command) {
    static const std::regex form(R"re(^command;desc="([^"]*)";dur=([0-9]+\.[0-9]{3})$)re");
    std::smatch m;
    const std::string value = res ? res->get_header_value("Server-Timing") : "";
    if (!std::regex_match(value, m, form) || m[1] != command) return std::nullopt;
    return std::stod(m[2]);
}

TEST_F(TestHostTest, AnAnswerTellsTheCommandsOwnTimeWithoutItsWaitBehindAnother) {
    ASSERT_EQ(host.call("vault_setup", {{"password", "correct horse battery"}})["ok"], true);
    std::string csv = "title,username,password,url,notes,category,type,tags\n";
    for (int i = 0; i < 10000; ++i) csv += fmt::format("Cuenta {},u{},p{},https://s{}.example.com,,General,password,\n", i, i, i, i);
    const std::string import_body = json{{"cmd", "import_entries_csv"}, {"args", {{"content", csv}}}}.dump();

    // The import holds the one command thread for a long while; the check queued behind it runs
    // in no time, and its answer must say so.
    auto long_call = std::async(std::launch::async, [&] {
        return host.client().Post("/__ipc/main", host.auth(), import_body, "application/json");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto queued = host.client().Post("/__ipc/main", host.auth(), R"({"cmd":"vault_is_locked"})", "application/json");
    const auto imported = long_call.get();
    ASSERT_TRUE(imported && queued);
    EXPECT_EQ(json::parse(imported->body)["value"], 10000);
    EXPECT_EQ(json::parse(queued->body)["value"], false);  // the body is the answer, untouched

    const auto import_ms = native_millis(imported, "import_entries_csv");
    const auto check_ms = native_millis(queued, "vault_is_locked");
    ASSERT_TRUE(import_ms && check_ms) << imported->get_header_value("Server-Timing") << " / "
                                       << queued->get_header_value("Server-Timing");
    EXPECT_GT(*import_ms, 0.0);
    EXPECT_LT(*check_ms, *import_ms / 10) << "the check was charged with its wait behind the import";
}

TEST_F(TestHostTest, ACommandNameThatIsNotPlainStaysOutOfTheTimingHeader) {
    struct Case {
        const char* command;
        const char* timing_starts;
    };
    const Case cases[] = {
        {"plugin:app|version", "command;desc=\"plugin:app|version\";dur="},
        {"no_such_command", "command;desc=\"no_such_command\";dur="},
        {"say \"hi\"", "command;dur="},
        {"x\r\nX-Injected: 1", "command;dur="},
        {"", "command;dur="},
    };
    for (const auto& c : cases) {
        const auto res = host.client().Post("/__ipc/main", host.auth(), json{{"cmd", c.command}}.dump(), "application/json");
        ASSERT_TRUE(res) << c.command;
        EXPECT_TRUE(res->get_header_value("Server-Timing").starts_with(c.timing_starts))
            << c.command << ": " << res->get_header_value("Server-Timing");
        EXPECT_FALSE(res->has_header("X-Injected")) << c.command;
    }
}

TEST_F(TestHostTest, CommandRepliesGoOutUncompressedEvenToABrowser) {
    // A browser offers brotli and gzip; compressing a list of thousands of entries would hold the
    // page up for seconds, so command replies are sent as they are.
    auto headers = host.auth();
    headers.emplace("Accept-Encoding", "gzip, deflate, br");
    auto res = host.client().Post("/__ipc/main", headers, R"({"cmd":"plugin:app|version"})", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_FALSE(res->has_header("Content-Encoding"));
    EXPECT_EQ(json::parse(res->body)["value"], "1.0.6");
}

TEST_F(TestHostTest, OnlyAddressesInTheOpeningScopeReachTheSystemBrowser) {
    struct Case {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.com/login", true}, {"mailto:ana@example.com", true}, {"https://", false},
        {"https:// spaced.example", false},  {"http://a", false},               {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        const auto answer = host.call("plugin:shell|open", {{"path", c.url}});
        EXPECT_EQ(answer["ok"], c.opened) << c.url << " " << answer.dump();
    }
    std::vector<std::string> opened;
    const auto recorded = json::parse(host.client().Get("/__test/recorded", host.auth())->body);
    for (const auto& call : recorded["calls"]) {
        if (call["call"] == "opener.open_url") opened.push_back(call["url"]);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/login", "mailto:ana@example.com"}));
}

TEST_F(TestHostTest, ACommandFaultFailsThatCommandUnrunUntilTheFaultsAreDropped) {
    auto cli = host.client();
    auto set = cli.Post("/__test/command-faults", host.auth(),
                        R"({"command":"vault_lock","delay_ms":200,"error":"lectura fallida"})", "application/json");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->status, 200);
    EXPECT_EQ(cli.Post("/__test/command-faults", host.auth(), R"({"command":"vault_lock","delay_ms":-1})", "application/json")->status, 400);

    EXPECT_EQ(host.call("vault_lock"), (json{{"ok", false}, {"error", "lectura fallida"}, {"status", 200}}));
    EXPECT_EQ(host.call("is_msix_package")["ok"], true);  // other commands run as before

    ASSERT_EQ(cli.Delete("/__test/command-faults", host.auth())->status, 200);
    EXPECT_EQ(host.call("vault_lock")["ok"], true);
}

TEST_F(TestHostTest, ACommandFaultWithArgumentsHitsOnlyTheCallsThatCarryThem) {
    auto cli = host.client();
    EXPECT_EQ(cli.Post("/__test/command-faults", host.auth(), R"({"command":"vault_get_setting","args":[1]})",
                       "application/json")->status, 400);
    ASSERT_EQ(cli.Post("/__test/command-faults", host.auth(),
                       R"({"command":"vault_get_setting","args":{"key":"display_name"},"error":"ajuste ilegible"})",
                       "application/json")->status, 200);

    EXPECT_EQ(host.call("vault_get_setting", {{"key", "display_name"}}),
              (json{{"ok", false}, {"error", "ajuste ilegible"}, {"status", 200}}));
    EXPECT_EQ(host.call("vault_get_setting", {{"key", "avatar_url"}})["ok"], true);
    EXPECT_EQ(host.call("vault_get_setting")["ok"], false);  // no key at all: the dispatcher's refusal
    EXPECT_NE(host.call("vault_get_setting")["error"], "ajuste ilegible");
}

TEST_F(TestHostTest, ABodyOverTheLimitIsRefusedUnread) {
    const auto refused = send_raw(static_cast<std::uint16_t>(host.port()),
                                  "POST /__ipc/main HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Testhost-Token: " + host.token() +
                                      "\r\nContent-Type: application/json\r\nContent-Length: 33554433\r\n\r\n");
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(host.call("is_msix_package")["ok"], true);
}

TEST_F(TestHostTest, AnnouncesItselfAndListensOnLoopbackOnly) {
    EXPECT_GT(host.port(), 0);
    EXPECT_EQ(host.token().size(), 64u);
    EXPECT_EQ(listening_addresses(host.port()), std::vector<std::string>{"0100007F"});
    EXPECT_TRUE(std::filesystem::exists(tmp.path() / "com.tolvarium.desktop" / "vault.db"));
}

TEST_F(TestHostTest, EveryRouteRefusesARequestWithoutTheToken) {
    auto cli = host.client();
    for (const httplib::Headers& headers : {httplib::Headers{}, httplib::Headers{{"X-Testhost-Token", "wrong"}},
                                            httplib::Headers{{"X-Testhost-Token", host.token() + "x"}}}) {
        EXPECT_EQ(cli.Post("/__ipc/main", headers, R"({"cmd":"is_msix_package"})", "application/json")->status, 403);
        EXPECT_EQ(cli.Get("/__ipc/main/events", headers)->status, 403);
        EXPECT_EQ(cli.Get("/", headers)->status, 403);
        EXPECT_EQ(cli.Get("/index.html", headers)->status, 403);
        EXPECT_EQ(cli.Get("/no/such/file", headers)->status, 403);
        EXPECT_EQ(cli.Post("/__test/emit", headers, R"({"event":"x"})", "application/json")->status, 403);
        EXPECT_EQ(cli.Post("/__test/dialog-answers", headers, "[true]", "application/json")->status, 403);
        EXPECT_EQ(cli.Get("/__test/recorded", headers)->status, 403);
    }
    // Nothing refused reached the program.
    auto recorded = json::parse(cli.Get("/__test/recorded", host.auth())->body);
    for (const auto& call : recorded["calls"]) EXPECT_NE(call["call"], "app.emit");
    EXPECT_EQ(cli.Get("/", host.auth())->status, 200);
}

TEST_F(TestHostTest, RequestsGoThroughTheRealRequestPath) {
    EXPECT_EQ(host.call("is_msix_package"), (json{{"ok", true}, {"value", false}, {"status", 200}}));
    EXPECT_EQ(host.call("Is_msix_package")["error"], "Command Is_msix_package not found");
    EXPECT_EQ(host.call("set_content_protection", {{"enabled", "yes"}})["error"],
              "invalid args `enabled` for command `set_content_protection`: invalid type: string \"yes\", expected a boolean");
    EXPECT_EQ(host.call("set_content_protection", {{"enabled", true}}), (json{{"ok", true}, {"value", nullptr}, {"status", 200}}));
    // Window quickaccess does not exist until it is first shown.
    EXPECT_EQ(host.call("set_content_protection", {{"enabled", true}}, "quickaccess")["error"],
              "current webview is not a WebviewWindow");
    EXPECT_EQ(host.call("is_msix_package", json::object(), "elsewhere")["status"], 404);
    EXPECT_EQ(host.call("set_quickaccess_shortcut", {{"shortcut", "Ctrl++"}})["error"],
              "Found empty token while parsing hotkey: CommandOrControl++");
    EXPECT_EQ(host.call("plugin:app|version")["value"], "1.0.6");

    auto recorded = json::parse(host.client().Get("/__test/recorded", host.auth())->body)["calls"];
    bool protected_main = false;
    for (const auto& call : recorded) {
        if (call["call"] == "window.set_content_protection" && call["label"] == "main" && call["enabled"] == true) {
            protected_main = true;
        }
    }
    EXPECT_TRUE(protected_main);
}

TEST_F(TestHostTest, APayloadIsReadSeeingRepeatedKeysAndRefusedWhenNestedTooDeep) {
    auto cli = host.client();
    auto post = [&](const std::string& body) {
        auto res = cli.Post("/__ipc/main", host.auth(), body, "application/json");
        return res ? json{{"status", res->status}, {"body", json::parse(res->body, nullptr, false)}} : json();
    };
    struct Case {
        const char* body;
        const char* error;
    };
    const Case repeated[] = {
        {R"({"cmd":"generate_password","args":{"opts":{"length":12,"upper":true,"lower":true,"digits":true,"symbols":true,"length":4}}})",
         "invalid args `opts` for command `generate_password`: duplicate field `length`"},
        {R"({"cmd":"add_entry","args":{"entry":{"title":"a","username":"","password":"p","url":"","notes":"","category":"c","title":"b"}}})",
         "invalid args `entry` for command `add_entry`: duplicate field `title`"},
    };
    for (const auto& c : repeated) EXPECT_EQ(post(c.body), (json{{"status", 200}, {"body", {{"ok", false}, {"error", c.error}}}})) << c.body;
    // A repeated key that is no field of the record is ignored like any unknown key.
    EXPECT_EQ(post(R"({"cmd":"generate_password","args":{"opts":{"x":1,"x":2,"length":8,"upper":true,"lower":true,"digits":true,"symbols":true}}})")["body"]["ok"],
              true);

    // Far deeper than any call needs: refused before anything walks it, and the host lives on.
    const std::size_t levels = 100000;
    const std::string deep = R"({"cmd":"get_entries","args":{"category":)" + std::string(levels, '[') + std::string(levels, ']') + "}}";
    EXPECT_EQ(post(deep), (json{{"status", 400}, {"body", {{"ok", false}, {"error", "the request is nested deeper than 64 levels"}}}}));
    EXPECT_EQ(host.call("is_msix_package"), (json{{"ok", true}, {"value", false}, {"status", 200}}));
}

TEST_F(TestHostTest, DialogAnswersAreUsedInOrder) {
    auto cli = host.client();
    auto queued = cli.Post("/__test/dialog-answers", host.auth(), R"({"answers":[false,"/tmp/picked"]})", "application/json");
    EXPECT_EQ(json::parse(queued->body)["queued"], 2);
    EXPECT_EQ(host.call("plugin:dialog|message", {{"message", "¿Seguro?"}, {"buttons", "YesNo"}})["value"], false);
    EXPECT_EQ(host.call("plugin:dialog|open", {{"directory", true}, {"multiple", false}})["value"], "/tmp/picked");
    EXPECT_EQ(host.call("plugin:dialog|open", {{"directory", true}})["value"], nullptr);
}

// The page names the buttons' words in its own language; without them the box speaks the
// Spanish of the native messages.
TEST_F(TestHostTest, MessageBoxesCarryTheWordsThePageGives) {
    const std::pair<json, json> cases[] = {
        {{{"buttons", {{"yes", "Yes"}, {"no", "No"}}}}, json::array({"Yes", "No"})},
        {{{"buttons", {{"ok", "OK"}}}}, json::array({"OK"})},
        {{{"buttons", {{"ok", "Guardar"}, {"cancel", "Volver"}}}}, json::array({"Guardar", "Volver"})},
        {{{"buttons", "YesNo"}}, json::array({"Sí", "No"})},
        {{{"buttons", "Ok"}}, json::array({"Aceptar"})},
        {json::object(), json::array({"Aceptar"})},
    };
    for (const auto& c : cases) {
        json call = c.first;
        call["message"] = "¿Seguro?";
        EXPECT_EQ(host.call("plugin:dialog|message", call)["ok"], true) << c.first.dump();
    }
    std::vector<json> shown;
    const auto recorded = json::parse(host.client().Get("/__test/recorded", host.auth())->body);
    for (const auto& call : recorded["calls"]) {
        if (call["call"] == "dialog.message") shown.push_back(call["buttons"]);
    }
    ASSERT_EQ(shown.size(), std::size(cases));
    for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], cases[i].second) << cases[i].first.dump();
}

TEST_F(TestHostTest, EmittedEventsArriveAsServerSentEvents) {
    std::promise<void> connected;
    std::promise<std::string> received;
    std::thread reader([&] {
        auto cli = host.client();
        std::string stream;
        bool announced = false;
        cli.Get("/__ipc/main/events", host.auth(), [&](const char* data, std::size_t length) {
            stream.append(data, length);
            if (!announced && stream.find(": connected") != std::string::npos) {
                announced = true;
                connected.set_value();
            }
            auto at = stream.find("data: ");
            if (at != std::string::npos && stream.find("\n\n", at) != std::string::npos) {
                received.set_value(stream.substr(at, stream.find("\n\n", at) - at));
                return false;
            }
            return true;
        });
    });
    ASSERT_EQ(connected.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    auto emitted = host.client().Post("/__test/emit", host.auth(), R"({"event":"tray-lock","payload":null})", "application/json");
    EXPECT_EQ(emitted->status, 200);
    auto message = received.get_future();
    ASSERT_EQ(message.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(message.get(), R"(data: {"event":"tray-lock","payload":null})");
    reader.join();
}

}  // namespace
}  // namespace tolvarium::testing
