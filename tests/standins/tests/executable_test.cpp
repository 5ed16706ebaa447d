// The tolvarium-standins executable: READY line first, serves, stops cleanly on SIGTERM.

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(StandInsExecutable, PrintsReadyWithItsPortAndStopsOnTerm) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipe_fds[1], STDOUT_FILENO);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execl(TOLVARIUM_STANDINS_EXE, TOLVARIUM_STANDINS_EXE, "--port", "0", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipe_fds[1]);
    FILE* out = fdopen(pipe_fds[0], "r");
    char line[256] = {};
    ASSERT_NE(fgets(line, sizeof line, out), nullptr);
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line, "READY %u", &port), 1) << line;
    ASSERT_GT(port, 0u);

    httplib::Client client("127.0.0.1", static_cast<int>(port));
    const auto info = client.Get("/__test/info");
    ASSERT_TRUE(info);
    EXPECT_EQ(nlohmann::json::parse(info->body)["base_url"], "http://127.0.0.1:" + std::to_string(port));

    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    fclose(out);
}

}  // namespace
