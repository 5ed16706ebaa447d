#pragma once
// Connections that hold a server's attention the way broken or hostile clients do: silent ones,
// ones that trickle a request a byte at a time, and one that sends header lines without end.
// Everything they opened is closed when the object goes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tolvarium::testing {

class SlowClients {
public:
    explicit SlowClients(std::uint16_t port) : port_(port) {}
    ~SlowClients();
    SlowClients(const SlowClients&) = delete;
    SlowClients& operator=(const SlowClients&) = delete;

    // `count` connections that send nothing; answers how many could connect.
    int open_silent(int count);
    // `count` connections that send `start` at once, then one more byte of `filler` every
    // `every` until the server closes them or this object goes.
    void open_trickling(int count, const std::string& start, std::chrono::milliseconds every);
    // One connection that sends a request line and then header lines without end, until the
    // server closes it or `give_up_after` bytes have gone out.
    void open_endless_headers(std::size_t give_up_after = 256u << 20);

    // Waits (at most 60 s) for the endless sender to end; true when the server cut it off
    // before it gave up. `sent` is what got through.
    bool endless_cut_off(std::size_t* sent = nullptr);
    // Waits (at most `patience`) until the server has closed `at_least` of the silent and
    // trickling connections (every one when negative); answers how many it closed.
    int wait_closed_by_server(std::chrono::milliseconds patience, int at_least = -1);
    int open_count() const { return static_cast<int>(sockets_.size()); }

private:
    std::uint16_t port_;
    std::vector<int> sockets_;  // silent and trickling
    std::vector<int> trickling_;
    std::thread trickler_;
    std::thread endless_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> endless_done_{false};
    std::atomic<bool> endless_cut_{false};
    std::atomic<std::size_t> endless_sent_{0};
};

}  // namespace tolvarium::testing
