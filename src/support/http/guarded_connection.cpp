#include "support/http/guarded_connection.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace tolvarium {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::string_view kContentLength = "content-length:";
constexpr std::size_t kLineStartKept = 64;

// poll() for one event on one socket; true when it is ready within `wait`.
bool ready_within(socket_t sock, short events, milliseconds wait) {
    pollfd entry{sock, events, 0};
    const int timeout = static_cast<int>(std::clamp<milliseconds::rep>(wait.count(), 0, 1'000'000'000));
    for (;;) {
        const int n = ::poll(&entry, 1, timeout);
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        if (c != prefix[i]) return false;
    }
    return true;
}

std::optional<std::size_t> content_length_of(std::string_view line) {
    if (!starts_with_ignoring_case(line, kContentLength)) return std::nullopt;
    std::string_view value = line.substr(kContentLength.size());
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
    // Too many digits to count is a length beyond every limit.
    if (error == std::errc::result_out_of_range) return SIZE_MAX;
    if (error != std::errc{} || end == value.data()) return std::nullopt;
    return length;
}

void address_of(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

GuardedConnection::GuardedConnection(socket_t sock, const RequestReadLimits& limits) : sock_(sock), limits_(limits) {}

bool GuardedConnection::await_request(milliseconds idle, const std::function<bool()>& stopping) {
    if (must_close_) return false;
    if (begin_ < end_) return true;
    // In short slices, so that a stopping server does not wait out every idle client.
    constexpr milliseconds kSlice{100};
    const auto until = Clock::now() + idle;
    for (;;) {
        if (stopping()) return false;
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left <= milliseconds::zero()) return false;
        if (ready_within(sock_, POLLIN, std::min(left, kSlice))) return true;
    }
}

void GuardedConnection::begin_request() {
    deadline_ = Clock::now() + limits_.request_time;
    in_head_ = true;
    head_bytes_ = 0;
    head_lines_ = 0;
    line_length_ = 0;
    line_is_bare_cr_ = false;
    line_start_.clear();
    body_bytes_ = 0;
    declared_length_.reset();
}

bool GuardedConnection::is_readable() const {
    return begin_ < end_ || ready_within(sock_, POLLIN, limits_.between_bytes);
}

bool GuardedConnection::is_writable() const { return ready_within(sock_, POLLOUT, limits_.write_wait); }

ssize_t GuardedConnection::refuse() {
    must_close_ = true;
    return -1;
}

ssize_t GuardedConnection::fill() {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
    if (left <= milliseconds::zero()) return refuse();
    if (!ready_within(sock_, POLLIN, std::min(left, limits_.between_bytes))) return refuse();
    for (;;) {
        const ssize_t n = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            must_close_ = true;
            return n < 0 ? -1 : 0;
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
        return n;
    }
}

void GuardedConnection::take_head_byte(char c) {
    ++head_bytes_;
    if (c != '\n') {
        line_is_bare_cr_ = line_length_ == 0 && c == '\r';
        ++line_length_;
        if (line_start_.size() < kLineStartKept) line_start_ += c;
        return;
    }
    // The head ends with the first empty line ("\r\n") after the request line.
    if (head_lines_ > 0 && line_is_bare_cr_) {
        in_head_ = false;
        return;
    }
    if (head_lines_ > 0) {
        if (auto length = content_length_of(line_start_); length && !declared_length_) declared_length_ = length;
    }
    ++head_lines_;
    line_length_ = 0;
    line_is_bare_cr_ = false;
    line_start_.clear();
}

ssize_t GuardedConnection::deliver(char* ptr, size_t size) {
    const std::size_t available = std::min(size, end_ - begin_);
    if (!in_head_) {
        if (limits_.max_body_bytes) {
            // Refused before reading a byte of it when the declared length is already too much.
            const std::size_t limit = *limits_.max_body_bytes;
            if ((declared_length_ && *declared_length_ > limit) || body_bytes_ + available > limit) return refuse();
        }
        std::memcpy(ptr, buffer_.data() + begin_, available);
        begin_ += available;
        body_bytes_ += available;
        return static_cast<ssize_t>(available);
    }
    // Byte by byte through the head, so that it ends exactly where the body begins.
    std::size_t given = 0;
    while (given < available && in_head_) {
        take_head_byte(buffer_[begin_ + given]);
        ++given;
        if (head_bytes_ > limits_.max_head_bytes || head_lines_ > limits_.max_header_lines + 1) return refuse();
    }
    std::memcpy(ptr, buffer_.data() + begin_, given);
    begin_ += given;
    return static_cast<ssize_t>(given);
}

ssize_t GuardedConnection::read(char* ptr, size_t size) {
    if (must_close_) return -1;
    if (size == 0) return 0;
    if (begin_ == end_) {
        if (!in_head_ && limits_.max_body_bytes && declared_length_ && *declared_length_ > *limits_.max_body_bytes) {
            return refuse();
        }
        const ssize_t n = fill();
        if (n <= 0) return n;
    }
    return deliver(ptr, size);
}

ssize_t GuardedConnection::write(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    for (;;) {
        const ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n;
    }
}

void GuardedConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) address_of(address, ip, port);
}

void GuardedConnection::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) address_of(address, ip, port);
}

}  // namespace tolvarium
