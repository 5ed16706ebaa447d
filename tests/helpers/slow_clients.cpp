/*
 * Opens loopback connections that occupy a server and reports which of them it closed. Silent and
 * trickling sockets share one list, which the destructor closes and wait_closed_by_server polls;
 * the endless sender has its own socket, opened and closed inside its thread. The threads see
 * stop_ and end, and the endless one reports back through atomics that endless_cut_off reads.
 */
#include "helpers/slow_clients.hpp"

#include "helpers/raw_http.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tolvarium::testing {
namespace {

// A send the server never takes gives up instead of hanging the test.
int connect_to(std::uint16_t port) { return connect_loopback(port, std::chrono::seconds(10)); }

// True when the peer has closed: readable with nothing to read, or reset.
bool closed_by_peer(int fd) {
    char byte;
    // MSG_PEEK leaves the byte in place and MSG_DONTWAIT returns at once, so an open, quiet
    // connection gives -1 with an errno that is neither of the two checked at the end.
    const auto n = ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    if (n == 0) return true;
    if (n > 0) {
        // An answer before the close (say, a 400): drain it and look again.
        char buffer[4096];
        while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
        }
        return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
    }
    return errno == ECONNRESET || errno == EPIPE;
}

}  // namespace

SlowClients::~SlowClients() {
    // The threads are joined before the sockets are closed; otherwise the trickler could write to
    // a descriptor number already reused for something else.
    stop_ = true;
    if (trickler_.joinable()) trickler_.join();
    if (endless_.joinable()) endless_.join();
    for (int fd : sockets_) ::close(fd);
}

int SlowClients::open_silent(int count) {
    int opened = 0;
    for (int i = 0; i < count; ++i) {
        const int fd = connect_to(port_);
        if (fd < 0) continue;
        sockets_.push_back(fd);
        ++opened;
    }
    return opened;
}

void SlowClients::open_trickling(int count, const std::string& start, std::chrono::milliseconds every) {
    for (int i = 0; i < count; ++i) {
        const int fd = connect_to(port_);
        if (fd < 0) continue;
        (void)::send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        sockets_.push_back(fd);
        trickling_.push_back(fd);
    }
    if (trickler_.joinable()) return;
    trickler_ = std::thread([this, every] {
        while (!stop_) {
            // MSG_DONTWAIT keeps one full socket from delaying the others. Errors are ignored, so
            // a connection the server closed stays listed and can still be counted.
            for (int fd : trickling_) (void)::send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(every);  // pacing only
        }
    });
}

void SlowClients::open_endless_headers(std::size_t give_up_after) {
    endless_ = std::thread([this, give_up_after] {
        const int fd = connect_to(port_);
        if (fd < 0) {
            endless_done_ = true;
            return;
        }
        std::string head = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        (void)::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
        // Each line is 1012 bytes: 10 for the name and its separator, 1000 of filler and 2 for the
        // line break.
        const std::string line = "X-Filler: " + std::string(1000, 'a') + "\r\n";
        std::size_t sent = head.size();
        while (!stop_ && sent < give_up_after) {
            const auto n = ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
            if (n < 0) {
                // Reset or closed by the server; a send that merely timed out means it stopped
                // reading without closing, which does not count as cut off.
                endless_cut_ = errno == ECONNRESET || errno == EPIPE;
                break;
            }
            sent += static_cast<std::size_t>(n);
            endless_sent_ = sent;
        }
        ::close(fd);
        // Set last, so that whoever sees endless_done_ also sees the final endless_cut_ and
        // endless_sent_.
        endless_done_ = true;
    });
}

bool SlowClients::endless_cut_off(std::size_t* sent) {
    // 600 rounds of 100 ms make the 60 s limit. If the sender is still running after that, the
    // answer is false.
    for (int i = 0; i < 600 && !endless_done_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (sent) *sent = endless_sent_;
    return endless_done_ && endless_cut_;
}

int SlowClients::wait_closed_by_server(std::chrono::milliseconds patience, int at_least) {
    const auto until = std::chrono::steady_clock::now() + patience;
    const int wanted = at_least < 0 ? static_cast<int>(sockets_.size()) : at_least;
    for (;;) {
        // Counted afresh each round over all sockets, so a connection found closed earlier is not
        // added twice.
        int closed = 0;
        for (int fd : sockets_) closed += closed_by_peer(fd) ? 1 : 0;
        if (closed >= wanted || std::chrono::steady_clock::now() >= until) return closed;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace tolvarium::testing
