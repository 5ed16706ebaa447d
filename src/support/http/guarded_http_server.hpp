#pragma once
// The HTTP server of the loopback services (the browser-extension service, the testhost), made
// safe against clients that are slow, silent or endless: the server library alone gives every
// connection one of a few pooled threads for as long as the client keeps sending something, and
// buffers a header section of any length.
//
// Here every connection has a thread of its own (up to `max_connections` at once, more wait
// their turn), an idle connection is closed after `keep_alive_idle`, a request must arrive
// whole within its read time and its head within a size and a header count (RequestReadLimits).
// A client can thus hold only its own thread, and only for a bounded time; the memory it took
// returns when its connection closes.

#include <httplib.h>

#include <chrono>
#include <cstddef>

#include "support/http/guarded_connection.hpp"

namespace tolvarium {

struct HttpServerLimits {
    RequestReadLimits request;
    std::chrono::milliseconds keep_alive_idle{5'000};  // between two requests on one connection
    std::size_t keep_alive_requests = 5;                // requests served on one connection
    std::size_t max_connections = 128;                  // served at once
    std::chrono::milliseconds idle_thread_exit{10'000};
};

class GuardedHttpServer : public httplib::Server {
public:
    explicit GuardedHttpServer(const HttpServerLimits& limits = {});

    const HttpServerLimits& limits() const { return limits_; }
    // After binding: a listen backlog wide enough for a burst of connections (the library's is
    // five, and a burst beyond it waits out the client's connect retries).
    void widen_backlog();
    // Closes the listener whether or not the accept loop has started (the library's stop() does
    // nothing before it has, so a stop could otherwise race the start of serving). Open
    // connections finish their current request.
    void close_listener();

private:
    bool process_and_close_socket(socket_t sock) override;

    HttpServerLimits limits_;
};

}  // namespace tolvarium
