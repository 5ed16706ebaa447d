#pragma once
// The loopback HTTP service of the browser extension: GET /api/status, GET /api/search,
// POST /api/fill, POST /api/save on 127.0.0.1 (IPv4 loopback only).
//
// Answers besides the routes: OPTIONS on any path is a preflight (200, empty); any other method
// on one of the four paths is 405 and any other path 404, both empty; HEAD is a GET without the
// body. Every answer carries the cross-origin headers (cross_origin.hpp). Input refusals
// (400/413/415/422) come before the token check (ext_requests.hpp); the routes then refuse in
// the order 401, 403, then their own failures (ext_routes.hpp).
//
// Each connection is served on a thread of its own, for a bounded time: a request must arrive
// whole within its read time and its head within a size and a header count, and an idle
// connection is closed after a few seconds (support/http/guarded_http_server.hpp). A slow,
// silent or endless client thus holds only its own thread, never the status route.

#include <cstdint>
#include <expected>
#include <memory>
#include <stop_token>
#include <string>

#include "vault/vault.hpp"

namespace tolvarium {

inline constexpr std::uint16_t kBrowserExtPort = 49153;

struct BrowserExtOptions {
    // The product always serves on kBrowserExtPort. Tests pass another one; 0 asks the
    // system for any free port.
    std::uint16_t port = kBrowserExtPort;
};

// One listener. bind() then serve() on a thread of the caller's choosing; stop() from any thread.
class BrowserExtServer {
public:
    explicit BrowserExtServer(std::shared_ptr<SharedVault> shared);
    ~BrowserExtServer();
    BrowserExtServer(const BrowserExtServer&) = delete;
    BrowserExtServer& operator=(const BrowserExtServer&) = delete;

    // Binds 127.0.0.1:`port` (exclusively: another socket on that port makes this fail) and
    // answers the port bound, or the system's reason, e.g. "Address already in use".
    std::expected<std::uint16_t, std::string> bind(std::uint16_t port);
    // Accepts and answers requests until stop(); returns at once when not bound or stopped.
    // Requests are answered on the server's own worker threads; in-flight ones finish first.
    void serve();
    // Closes the listener so that serve() returns; safe more than once, before or during serve().
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The service for the life of the process: binds 127.0.0.1:options.port and serves on the
// calling thread until `stop` is requested (the product never asks). A port that cannot be
// bound logs the warning "Browser ext server error: {reason}" and returns; nothing is thrown
// and nothing else of the program is touched. Either way the outcome is recorded for the settings
// screen (ext_service_status.hpp): serving, or who holds the address instead. Run it on a thread
// of its own.
void browser_ext_server_task(std::shared_ptr<SharedVault> shared, BrowserExtOptions options = {},
                             std::stop_token stop = {});

}  // namespace tolvarium
