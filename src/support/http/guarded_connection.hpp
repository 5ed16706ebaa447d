#pragma once
// One accepted HTTP connection as the server library reads and writes it, with the limits a
// server on the loopback needs against a slow, silent or endless client: a whole request must
// arrive within its read time, its head (request line and header lines) within a size and a
// line count, its body within an optional size. A request that breaks a limit, or whose reading
// fails, is answered if the library can and then the connection is closed.

#include <httplib.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace tolvarium {

struct RequestReadLimits {
    std::chrono::milliseconds request_time{20'000};  // from its first byte to its last
    std::chrono::milliseconds between_bytes{5'000};  // silence allowed in the middle of a request
    std::chrono::milliseconds write_wait{5'000};     // for the client to take part of an answer
    std::size_t max_head_bytes = 32 * 1024;
    std::size_t max_header_lines = 100;
    std::optional<std::size_t> max_body_bytes;  // none: the handler reads and bounds the body
};

class GuardedConnection final : public httplib::Stream {
public:
    GuardedConnection(socket_t sock, const RequestReadLimits& limits);

    // Waits up to `idle` for the next request to begin (buffered bytes count), checking
    // `stopping` now and then; false when the client is silent, gone, or the server stops.
    bool await_request(std::chrono::milliseconds idle, const std::function<bool()>& stopping);
    // Starts the limits of a new request: its read time, head and body counts.
    void begin_request();
    // True once a read failed or a limit was hit: the connection must not serve another request.
    bool must_close() const { return must_close_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return sock_; }

private:
    // Reads more from the socket into the empty buffer: bytes read, 0 at the end, -1 on failure.
    ssize_t fill();
    // Hands out at most `size` buffered bytes, counting them against the head or body limits.
    ssize_t deliver(char* ptr, size_t size);
    void take_head_byte(char c);
    ssize_t refuse();

    socket_t sock_;
    RequestReadLimits limits_;
    std::array<char, 4096> buffer_{};
    std::size_t begin_ = 0;
    std::size_t end_ = 0;

    std::chrono::steady_clock::time_point deadline_{};
    bool in_head_ = true;
    std::size_t head_bytes_ = 0;
    std::size_t head_lines_ = 0;     // complete lines, the request line included
    std::size_t line_length_ = 0;    // bytes of the current line so far
    bool line_is_bare_cr_ = false;   // the current line so far is exactly "\r"
    std::size_t body_bytes_ = 0;
    std::optional<std::size_t> declared_length_;
    std::string line_start_;         // the current line's first bytes, to find Content-Length
    bool must_close_ = false;
};

}  // namespace tolvarium
