#pragma once
// Runs the built tolvarium-testhost as a child process in its own data folder and reads its
// READY line; the process is killed and reaped when the object goes.

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolvarium::testing {

class TestHostProcess {
public:
    // Starts build/bin/tolvarium-testhost with XDG_DATA_HOME=`data_home`.
    explicit TestHostProcess(const std::string& data_home);
    ~TestHostProcess();

    bool ready() const { return port_ != 0; }
    int port() const { return port_; }
    int pid() const { return pid_; }
    const std::string& token() const { return token_; }
    const std::string& ready_line() const { return ready_line_; }

    // SIGKILL, as a crash or a power cut would end it, and reaps it.
    void kill_hard();
    // Starts the testhost again in the same data folder (killing a running one first).
    void restart();

    httplib::Client client() const;
    httplib::Headers auth() const { return {{"X-Testhost-Token", token_}}; }
    // POST /__ipc/<label> with {"cmd","args"}; the parsed answer.
    nlohmann::json call(const std::string& cmd, nlohmann::json args = nlohmann::json::object(),
                        const std::string& label = "main") const;

private:
    void spawn();

    std::string data_home_;
    int pid_ = -1;
    int port_ = 0;
    std::string token_;
    std::string ready_line_;
};

}  // namespace tolvarium::testing
