/*
 * Starts the testhost with a changed environment, learns its port and token from the first line on
 * its standard output, and then talks to it over HTTP. The constructor and restart both go through
 * spawn, and port_ stays 0 unless a READY line was read, so ready() must be checked before
 * calling. A restart reads the port and token anew; a client made earlier keeps the old port.
 */
#include "helpers/testhost_process.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

extern char** environ;

namespace tolvarium::testing {

TestHostProcess::TestHostProcess(const std::string& data_home) : data_home_(data_home) { spawn(); }

void TestHostProcess::spawn() {
    port_ = 0;
    // The testhost is built next to the test programs; TOLVARIUM_BIN_DIR names another place.
    std::string dir = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    // An empty variable counts as unset.
    if (const char* bin_dir = std::getenv("TOLVARIUM_BIN_DIR"); bin_dir != nullptr && *bin_dir != '\0') dir = bin_dir;
    std::string program = dir + "/tolvarium-testhost";
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) {
        // The inherited value is dropped so that the one added below is the only XDG_DATA_HOME the
        // child gets.
        if (std::string_view(*e).starts_with("XDG_DATA_HOME=")) continue;
        env_text.emplace_back(*e);
    }
    env_text.push_back("XDG_DATA_HOME=" + data_home_);
    env_text.push_back("TOLVARIUM_LOG=error");
    std::vector<char*> env;
    // Pointers are taken only once env_text is complete, because a growing vector moves its
    // strings and would leave them dangling.
    for (auto& text : env_text) env.push_back(text.data());
    env.push_back(nullptr);
    std::vector<char*> argv = {program.data(), nullptr};

    // The parent's write end is closed after this; while it stayed open, a child that died early
    // would not show as end of file below.
    int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        pid_ = -1;
        ::close(out[0]);
        return;
    }
    // The first line, waited for at most 30 s.
    std::string line;
    // 300 polls of 100 ms give the limit. The line may arrive in pieces, so reading goes on until
    // a line break is seen.
    for (int rounds = 0; rounds < 300 && line.find('\n') == std::string::npos; ++rounds) {
        pollfd fd{out[0], POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0) continue;
        char buffer[256];
        ssize_t n = ::read(out[0], buffer, sizeof(buffer));
        if (n <= 0) break;
        line.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ready_line_ = line.substr(0, line.find('\n'));
    std::istringstream words(ready_line_);
    std::string ready;
    // "READY 4100 abc" gives port 4100 and token "abc".
    words >> ready >> port_ >> token_;
    if (ready != "READY") port_ = 0;
}

TestHostProcess::~TestHostProcess() {
    // The check matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void TestHostProcess::kill_hard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Marks the child as reaped, so the destructor does not signal a number the system may have
    // reused.
    pid_ = -1;
}

void TestHostProcess::restart() {
    kill_hard();
    spawn();
}

httplib::Client TestHostProcess::client() const {
    httplib::Client cli("127.0.0.1", port_);
    cli.set_read_timeout(60, 0);
    return cli;
}

nlohmann::json TestHostProcess::call(const std::string& cmd, nlohmann::json args, const std::string& label) const {
    auto cli = client();
    nlohmann::json body = {{"cmd", cmd}, {"args", std::move(args)}};
    auto res = cli.Post(("/__ipc/" + label).c_str(), auth(), body.dump(), "application/json");
    if (!res) return {{"transport_error", httplib::to_string(res.error())}};
    // With exceptions off, a body that is not JSON gives a discarded value. Only an object gets
    // "status", which replaces a field of that name in the answer.
    auto parsed = nlohmann::json::parse(res->body, nullptr, false);
    if (parsed.is_object()) parsed["status"] = res->status;
    return parsed;
}

}  // namespace tolvarium::testing
