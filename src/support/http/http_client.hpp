#pragma once
// A small blocking HTTP client over libcurl: one request, one reply, a whole-request time-out.
//
// Promises:
// - Redirects are never followed: a 3xx reply comes back as it is, so headers meant for one
//   origin (an API key, a bearer token) never travel to another host.
// - Only http and https are spoken.
// - A header value holding a control character (other than tab) or DEL, or a name that is not a
//   plain token, is refused before anything is sent.
// - A reply body is kept only up to the request's `max_reply_bytes`: past that the transfer is
//   aborted and the request fails (TransportError::Kind::Other), so a reply without end costs
//   at most that much memory and never reaches a reader cut short. The bound counts the body
//   as delivered, after any content decoding.
// - Safe to use from many threads at once; each send() uses its own curl handle.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvarium {

enum class HttpMethod { Get, Post, Put, Patch, Delete };

std::string_view http_method_name(HttpMethod method);

using HttpHeader = std::pair<std::string, std::string>;

// What a reply body may hold unless a request says otherwise: far more than any reply the
// program reads, small enough that holding it costs nothing.
inline constexpr std::size_t kDefaultReplyLimit = std::size_t{4} << 20;

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;
    std::vector<HttpHeader> headers;
    std::optional<std::string> body;  // none: no body (POST then sends an empty one)
    std::size_t max_reply_bytes = kDefaultReplyLimit;
};

struct HttpResponse {
    long status = 0;
    std::string body;

    bool is_success() const { return status >= 200 && status <= 299; }
};

// Why no reply was read.
struct TransportError {
    enum class Kind {
        Connect,   // no connection was made: name resolution, TCP connect or TLS handshake failed
        Timeout,   // the request did not complete within the client's time-out, and no reply had begun
        SlowReply, // the reply had begun (its status line came) but did not complete within the time-out
        Refused,   // the request was not sent: a header or the URL could not be used
        Other,     // anything else after the connection was made (dropped, unreadable reply)
    };
    Kind kind = Kind::Other;
    std::string text;  // the client's own description
};

class HttpClient {
public:
    explicit HttpClient(std::chrono::milliseconds timeout);

    std::chrono::milliseconds timeout() const { return timeout_; }

    std::expected<HttpResponse, TransportError> send(const HttpRequest& request) const;

private:
    std::chrono::milliseconds timeout_;
};

}  // namespace tolvarium
