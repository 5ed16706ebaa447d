#pragma once
// The testhost's HTTP side: the whole program, driven on 127.0.0.1 by tests.
//
// Every request must carry `X-Testhost-Token: <token>`; without it (or with another) the answer
// is 403. Routes:
//   POST /__ipc/<label>          {"cmd": NAME, "args": {...}} through the real request path of
//                                window <label> ("main" or "quickaccess"); answers
//                                {"ok":true,"value":RESULT} or {"ok":false,"error":"TEXT"},
//                                with `Server-Timing: command;desc="NAME";dur=MS`: the command's
//                                own time on the native side (command_timing.hpp).
//   GET  /__ipc/<label>/events   application events as server-sent events, one
//                                `data: {"event":NAME,"payload":JSON}` message each, after a
//                                first `: connected` comment.
//   POST /__test/emit            {"event": NAME, "payload": JSON}: sent to every page.
//   POST /__test/dialog-answers  {"answers": [...]} (or a bare array): queued for the dialogs.
//   GET  /__test/recorded        {"calls": [...]}: every platform call recorded so far.
//   POST /__test/command-faults  {"command": NAME, "delay_ms": N, "error": TEXT, "args": {...}}:
//                                from now on every call of NAME waits N ms (at most 60 000) and
//                                then, when an error is given, fails with it without running;
//                                with "args", only the calls whose arguments hold each of those
//                                members with the same value. "delay_ms", "error" and "args" are
//                                each optional; a new fault for NAME replaces the old one.
//                                DELETE drops every fault.
//   POST /__test/platform-failures {"call": NAME, "error": TEXT}: from now on the platform call
//                                NAME (as /__test/recorded names it) fails with TEXT.
//   GET  /<path>                 the embedded front end.
//
// Each connection is served on a thread of its own; a request must arrive whole within the
// server's read time, with a head of bounded size and a body of at most kTestHostMaxBodyBytes
// (a longer declared body is answered 413 and the connection closed), so that slow or endless
// clients cannot hold up the other calls (guarded_http_server.hpp).

#include <cstddef>
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/headless/headless_app.hpp"
#include "support/http/guarded_http_server.hpp"


namespace tolvarium {

inline constexpr std::size_t kTestHostMaxBodyBytes = 32 * 1024 * 1024;

class TestHostServer {
public:
    TestHostServer(HeadlessApp& app, std::string token);
    ~TestHostServer();
    TestHostServer(const TestHostServer&) = delete;
    TestHostServer& operator=(const TestHostServer&) = delete;

    // Binds 127.0.0.1:`port` (0: any free port) and serves on a thread of its own; answers the
    // port, or why it could not bind.
    std::expected<std::uint16_t, std::string> start(std::uint16_t port);
    void stop();

private:
    // A fault set for one command through /__test/command-faults.
    struct CommandFault {
        std::chrono::milliseconds delay{0};
        std::optional<std::string> error;
        nlohmann::json args = nlohmann::json::object();  // members a call must carry to be hit
    };

    void install_routes();
    std::optional<CommandFault> fault_for(const std::string& command, const nlohmann::json& args) const;

    HeadlessApp& app_;
    std::string token_;
    mutable std::mutex faults_mutex_;
    std::map<std::string, CommandFault> faults_;
    std::unique_ptr<GuardedHttpServer> server_;
    std::thread thread_;
};

// A fresh token: 32 random bytes as lower-case hexadecimal.
std::string make_testhost_token();

}  // namespace tolvarium
