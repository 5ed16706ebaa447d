// The tolvarium-standins executable: READY line first, serves, stops cleanly on SIGTERM and
// SIGINT, and never leaves its database server running, not even when it is killed.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct Started {
    pid_t pid = -1;
    FILE* out = nullptr;
    unsigned port = 0;
};

Started start_standins() {
    Started started;
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return started;
    started.pid = fork();
    if (started.pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execl(TOLVARIUM_STANDINS_EXE, TOLVARIUM_STANDINS_EXE, "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    started.out = fdopen(pipe_fds[0], "r");
    char line[256] = {};
    if (fgets(line, sizeof line, started.out)) std::sscanf(line, "READY %u", &started.port);
    return started;
}

// True once no process has the id (zombies aside, which a keeper reaps).
bool gone_within(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(StandInsExecutable, PrintsReadyWithItsPortAndStopsOnTerm) {
    const Started standins = start_standins();
    ASSERT_GT(standins.pid, 0);
    ASSERT_GT(standins.port, 0u);

    httplib::Client client("127.0.0.1", static_cast<int>(standins.port));
    const auto info = client.Get("/__test/info");
    ASSERT_TRUE(info);
    EXPECT_EQ(nlohmann::json::parse(info->body)["base_url"], "http://127.0.0.1:" + std::to_string(standins.port));

    kill(standins.pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(standins.pid, &status, 0), standins.pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(standins.out);
}

TEST(StandInsExecutable, TheDatabaseServerEndsWithTheStandInsHoweverTheyEnd) {
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        const Started standins = start_standins();
        ASSERT_GT(standins.port, 0u) << signal;
        httplib::Client client("127.0.0.1", static_cast<int>(standins.port));
        const auto info = client.Get("/__test/info");
        ASSERT_TRUE(info) << signal;
        const auto database = nlohmann::json::parse(info->body)["database"];
        const pid_t server = database["server_pid"].get<pid_t>();
        const std::string socket_dir = database["socket_dir"].get<std::string>();
        ASSERT_GT(server, 0) << signal;
        ASSERT_EQ(kill(server, 0), 0) << "the server runs while the stand-ins do";
        ASSERT_TRUE(std::filesystem::exists(socket_dir));

        kill(standins.pid, signal);
        int status = 0;
        ASSERT_EQ(waitpid(standins.pid, &status, 0), standins.pid);
        if (signal != SIGKILL) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << signal;
            // A clean stop has stopped the server before the stand-ins exit.
            EXPECT_NE(kill(server, 0), 0) << signal;
        }
        EXPECT_TRUE(gone_within(server, std::chrono::seconds(30))) << "server left running after signal " << signal;
        // Its temporary cluster and socket go too.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::filesystem::exists(socket_dir) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(std::filesystem::exists(socket_dir)) << signal;
        fclose(standins.out);
    }
}

}  // namespace
