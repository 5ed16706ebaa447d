#include "browser_ext/ext_server.hpp"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <optional>
#include <mutex>
#include <string_view>
#include <system_error>

#include "browser_ext/cross_origin.hpp"
#include "browser_ext/ext_requests.hpp"
#include "browser_ext/ext_routes.hpp"
#include "browser_ext/ext_service_status.hpp"
#include "support/http/guarded_http_server.hpp"
#include "support/logging.hpp"

namespace tolvarium {
namespace {

constexpr const char* kLoopback = "127.0.0.1";
constexpr std::string_view kStatusPath = "/api/status";
constexpr std::string_view kSearchPath = "/api/search";
constexpr std::string_view kFillPath = "/api/fill";
constexpr std::string_view kSavePath = "/api/save";

// What a client may take of the service: a thread of its own for a bounded time. The JSON routes
// bound the body themselves (kMaxJsonBodyBytes kept, the rest read and dropped within the
// request's read time), so the connection sets no body limit of its own.
HttpServerLimits extension_service_limits() {
    HttpServerLimits limits;
    limits.request.max_body_bytes.reset();
    return limits;
}

// The path as the client wrote it: routing is exact, so "/api/%73tatus" is not the status route.
std::string_view raw_path(const httplib::Request& request) {
    std::string_view target = request.target;
    return target.substr(0, target.find('?'));
}

std::string_view raw_query(const httplib::Request& request) {
    std::string_view target = request.target;
    const auto mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

bool is_route_path(std::string_view path) {
    return path == kStatusPath || path == kSearchPath || path == kFillPath || path == kSavePath;
}

// A method that no route of this path serves: 405 on one of the four paths, 404 elsewhere.
int unrouted_status(const httplib::Request& request) { return is_route_path(raw_path(request)) ? 405 : 404; }

std::optional<std::string_view> content_type_of(const httplib::Request& request) {
    auto [first, end] = request.headers.equal_range("Content-Type");
    if (first == end) return std::nullopt;
    return std::string_view(first->second);
}

bool announces_body(const httplib::Request& request) {
    if (request.has_header("Content-Length")) return true;
    const std::string encoding = request.get_header_value("Transfer-Encoding");
    return encoding.size() == 7 && strncasecmp(encoding.c_str(), "chunked", 7) == 0;
}

// Reads the whole body so the connection stays in step, keeping at most kMaxJsonBodyBytes.
// A request that announces no body has none (it is not read until the peer hangs up).
RequestBody read_body(const httplib::Request& request, const httplib::ContentReader& reader) {
    RequestBody body;
    if (!announces_body(request)) return body;
    if (request.is_multipart_form_data()) {
        // Never JSON; the server reads such a body only part by part, so pass every part by.
        body.unreadable = !reader([](const httplib::MultipartFormData&) { return true; },
                                  [](const char*, std::size_t) { return true; });
        return body;
    }
    const bool complete = reader([&body](const char* data, std::size_t length) {
        if (body.too_large) return true;
        if (body.bytes.size() + length > kMaxJsonBodyBytes) {
            body.too_large = true;
            body.bytes.clear();
            body.bytes.shrink_to_fit();
            return true;
        }
        body.bytes.append(data, length);
        return true;
    });
    body.unreadable = !complete;
    return body;
}

void answer(httplib::Response& response, const ExtReply& reply) {
    response.status = reply.status;
    if (reply.status == 200) response.set_content(reply.json_body, "application/json");
}

void answer(httplib::Response& response, const InputRefusal& refusal) {
    response.status = refusal.status;
    response.set_content(refusal.text, "text/plain; charset=utf-8");
}

}  // namespace

struct BrowserExtServer::Impl {
    explicit Impl(std::shared_ptr<SharedVault> vault) : shared(std::move(vault)) { install_routes(); }

    std::shared_ptr<SharedVault> shared;
    GuardedHttpServer http{extension_service_limits()};
    std::mutex state_mutex;
    bool bound = false;
    bool stopped = false;

    void install_routes();
    void route_get(const httplib::Request& request, httplib::Response& response);
    void route_post(const httplib::Request& request, httplib::Response& response,
                    const httplib::ContentReader& reader);
};

void BrowserExtServer::Impl::install_routes() {
    using httplib::Request;
    using httplib::Response;
    using Handled = httplib::Server::HandlerResponse;

    http.set_pre_routing_handler([](const Request& request, Response& response) {
        // The server would cut an answer to a requested byte range, or compress it when asked;
        // these small JSON answers are always sent whole and as they are. The request object is
        // the server's own, not a constant.
        auto& own = const_cast<Request&>(request);
        own.ranges.clear();
        own.headers.erase("Accept-Encoding");
        if (request.method == "OPTIONS") {
            response.status = 200;
            return Handled::Handled;
        }
        return Handled::Unhandled;
    });

    http.Get(".*", [this](const Request& request, Response& response) { route_get(request, response); });
    http.Post(".*", [this](const Request& request, Response& response, const httplib::ContentReader& reader) {
        route_post(request, response, reader);
    });
    auto refuse_after_draining = [](const Request& request, Response& response, const httplib::ContentReader& reader) {
        (void)read_body(request, reader);
        response.status = unrouted_status(request);
    };
    http.Put(".*", refuse_after_draining);
    http.Patch(".*", refuse_after_draining);
    http.Delete(".*", refuse_after_draining);

    // Methods the server has no routing table for (TRACE, CONNECT, ...) come back as a bare 400;
    // they are a method no route serves.
    http.set_error_handler(httplib::Server::HandlerWithResponse([](const Request& request, Response& response) {
        const bool tableless = request.method == "TRACE" || request.method == "CONNECT" || request.method == "PRI";
        if (tableless && response.status == 400 && response.body.empty()) response.status = unrouted_status(request);
        return Handled::Unhandled;
    }));

    http.set_exception_handler([](const Request&, Response& response, std::exception_ptr) {
        response.status = 500;
        response.headers.clear();
        response.body.clear();
    });

    http.set_post_routing_handler([](const Request& request, Response& response) {
        if (request.method == "OPTIONS") {
            add_preflight_headers(response);
        } else {
            add_cross_origin_headers(response);
        }
        // Advertised by the server on HEAD answers only; ranges are not served (see above).
        response.headers.erase("Accept-Ranges");
    });
}

void BrowserExtServer::Impl::route_get(const httplib::Request& request, httplib::Response& response) {
    const std::string_view path = raw_path(request);
    if (path == kStatusPath) {
        answer(response, handle_ext_status(*shared));
    } else if (path == kSearchPath) {
        auto query = read_search_query(raw_query(request));
        if (!query) return answer(response, query.error());
        answer(response, handle_ext_search(*shared, request.headers, *query));
    } else {
        response.status = unrouted_status(request);
    }
}

void BrowserExtServer::Impl::route_post(const httplib::Request& request, httplib::Response& response,
                                        const httplib::ContentReader& reader) {
    const RequestBody body = read_body(request, reader);
    const std::string_view path = raw_path(request);
    if (path == kFillPath) {
        auto fill = read_fill_request(content_type_of(request), body);
        if (!fill) return answer(response, fill.error());
        answer(response, handle_ext_fill(*shared, request.headers, *fill));
    } else if (path == kSavePath) {
        auto save = read_save_request(content_type_of(request), body);
        if (!save) return answer(response, save.error());
        answer(response, handle_ext_save(*shared, request.headers, *save));
    } else {
        response.status = unrouted_status(request);
    }
}

BrowserExtServer::BrowserExtServer(std::shared_ptr<SharedVault> shared)
    : impl_(std::make_unique<Impl>(std::move(shared))) {}

BrowserExtServer::~BrowserExtServer() { stop(); }

std::expected<std::uint16_t, std::string> BrowserExtServer::bind(std::uint16_t port) {
    std::lock_guard lock(impl_->state_mutex);
    if (impl_->stopped) return std::unexpected(std::string("server stopped"));
    if (impl_->bound) return std::unexpected(std::string("already bound"));
    auto& http = impl_->http;
    http.set_address_family(AF_INET);
    // Plain address reuse (a restart may bind while old connections linger), never port
    // sharing: a second listener on the same port must fail, not split the traffic.
    http.set_socket_options([](socket_t sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    errno = 0;
    int bound_port = -1;
    if (port == 0) {
        bound_port = http.bind_to_any_port(kLoopback);
    } else if (http.bind_to_port(kLoopback, port)) {
        bound_port = port;
    }
    if (bound_port <= 0) {
        const int error = errno;
        return std::unexpected(error != 0 ? std::system_category().message(error)
                                          : std::string("cannot bind 127.0.0.1:") + std::to_string(port));
    }
    http.widen_backlog();
    impl_->bound = true;
    return static_cast<std::uint16_t>(bound_port);
}

void BrowserExtServer::serve() {
    {
        std::lock_guard lock(impl_->state_mutex);
        if (!impl_->bound || impl_->stopped) return;
    }
    impl_->http.listen_after_bind();
}

void BrowserExtServer::stop() {
    std::lock_guard lock(impl_->state_mutex);
    impl_->stopped = true;
    impl_->http.close_listener();
}

void browser_ext_server_task(std::shared_ptr<SharedVault> shared, BrowserExtOptions options, std::stop_token stop) {
    BrowserExtServer server(std::move(shared));
    const std::string address = std::string(kLoopback) + ":" + std::to_string(options.port);
    const auto bound = server.bind(options.port);
    if (!bound) {
        const bool in_use = bound.error() == std::system_category().message(EADDRINUSE);
        module_logger("browser_ext")->warn("Browser ext server error: {}", bound.error());
        // Who holds the address decides what the person can do: close the other Tolvarium, or
        // find the program that took the port.
        ExtServiceState state = ExtServiceState::Failed;
        if (in_use) state = port_held_by_tolvarium(options.port) ? ExtServiceState::HeldByTolvarium : ExtServiceState::HeldByOther;
        if (state == ExtServiceState::HeldByTolvarium) {
            module_logger("browser_ext")->warn("Another Tolvarium on this machine holds {}: the browser extension talks to it", address);
        }
        record_extension_service_status({state, address, bound.error()});
        return;
    }
    record_extension_service_status({ExtServiceState::Serving, std::string(kLoopback) + ":" + std::to_string(*bound), ""});
    std::stop_callback on_stop(stop, [&server] { server.stop(); });
    server.serve();
}

}  // namespace tolvarium
