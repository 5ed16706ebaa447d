/*
 * Exchanges raw HTTP over blocking loopback sockets and turns the received bytes into a
 * RawResponse. The one-shot path runs from http_request, which builds the text, through send_raw,
 * which sends it and reads to the close. RawConnection instead keeps its socket and cuts one
 * answer at a time off a buffer. Both paths end in parse_response and rely on the timeouts set in
 * connect_loopback, so a silent server cannot block a receive for good.
 */
#include "helpers/raw_http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <utility>

namespace tolvarium::testing {
namespace {

std::string lower(std::string text) {
    // std::tolower is undefined for negative values, so bytes above 127 have to pass through
    // unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

RawResponse parse_response(const std::string& raw) {
    RawResponse response;
    response.raw = raw;
    const auto head_end = raw.find("\r\n\r\n");
    // Without a complete head the status stays 0 and only raw is filled, so a test can still see
    // what did arrive.
    if (head_end == std::string::npos || raw.compare(0, 5, "HTTP/") != 0) return response;
    const std::string head = raw.substr(0, head_end);
    response.body = raw.substr(head_end + 4);
    // With a length, the body ends there (pipelined answers may follow).
    for (std::size_t at = 0; (at = raw.find("\r\n", at)) != std::string::npos && at < head_end; at += 2) {
        // The leading line break ties the match to the start of a header line, so X-Content-Length
        // is not taken for it. With a length of 2 and "hiHTTP/1.1" after the head, the body
        // becomes "hi"; std::stoul skips the space before the number and stops at the line break.
        const std::string prefix = "\r\ncontent-length:";
        if (lower(raw.substr(at, prefix.size())) == prefix) {
            response.body = response.body.substr(0, std::stoul(raw.substr(at + prefix.size())));
            break;
        }
    }
    std::size_t line_end = head.find("\r\n");
    const std::string status_line = head.substr(0, line_end);
    // In "HTTP/1.1 200 OK" the first space is at index 8, so the three characters from index 9
    // give 200.
    response.status = std::stoi(status_line.substr(status_line.find(' ') + 1, 3));
    // line_end is the break before the line about to be read. The last header has no break after
    // it in head, so it is read to the end and the loop stops there.
    while (line_end != std::string::npos) {
        const std::size_t start = line_end + 2;
        line_end = head.find("\r\n", start);
        const std::string line = head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        response.headers.emplace(lower(line.substr(0, colon)), value);
    }
    return response;
}

}  // namespace

int connect_loopback(std::uint16_t port, std::chrono::seconds patience) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    // The timeouts are set before connecting because on Linux the send timeout bounds connect as
    // well.
    timeval bound{static_cast<time_t>(patience.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof(bound));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

bool send_all(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    // A send may take only part of the bytes, so each round resumes at sent. MSG_NOSIGNAL turns a
    // write to a closed socket into an error instead of a SIGPIPE that would end the test program.
    while (sent < bytes.size()) {
        const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;  // the server may answer and close before taking everything
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// A failed connection leaves fd_ at -1; send then answers false and read_response gives status 0.
RawConnection::RawConnection(std::uint16_t port) : fd_(connect_loopback(port)) {}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) { return fd_ >= 0 && send_all(fd_, bytes); }

// Bytes past the answer stay in pending_ for the next call: with a head of 38 bytes, a length of 2
// and 60 bytes pending, 40 are taken and 20 stay.
RawResponse RawConnection::read_response() {
    char buffer[16384];
    auto receive = [&] {
        const auto n = fd_ < 0 ? -1 : ::recv(fd_, buffer, sizeof(buffer), 0);
        if (n > 0) pending_.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    };
    while (pending_.find("\r\n\r\n") == std::string::npos) {
        // Closed or timed out before the head was whole: the partial bytes are handed over in raw
        // and pending_ is left empty.
        if (!receive()) return parse_response(std::exchange(pending_, {}));
    }
    const auto head_end = pending_.find("\r\n\r\n") + 4;
    // An answer without Content-Length counts as having no body, so whatever follows its head is
    // kept as the start of the next one.
    std::size_t length = 0;
    const std::string head = lower(pending_.substr(0, head_end));
    if (auto at = head.find("\r\ncontent-length:"); at != std::string::npos) length = std::stoul(head.substr(at + 17));
    while (pending_.size() < head_end + length) {
        if (!receive()) break;
    }
    const std::string one = pending_.substr(0, head_end + length);
    pending_.erase(0, one.size());
    return parse_response(one);
}

std::string RawResponse::header(const std::string& name) const {
    auto found = headers.find(lower(name));
    return found == headers.end() ? std::string{} : found->second;
}

RawResponse send_raw(std::uint16_t port, const std::string& bytes) {
    const int fd = connect_loopback(port);
    if (fd < 0) return {};
    (void)send_all(fd, bytes);
    // A failed send does not end the exchange, since the server may have answered before taking
    // the whole request.
    std::string raw;
    char buffer[16384];
    for (;;) {
        const auto n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) break;
        raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return parse_response(raw);
}

RawResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                         const HeaderList& headers, const std::string& body) {
    // HTTP/1.1 keeps connections open by default; without "Connection: close" the read loop in
    // send_raw could wait until its timeout.
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    if (!body.empty()) request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "\r\n" + body;
    return send_raw(port, request);
}

}  // namespace tolvarium::testing
