#include "cloud/oauth/callback_server.hpp"

#include <fmt/format.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "cloud/oauth/callback_handler.hpp"
#include "support/http/form_decoding.hpp"
#include "support/http/guarded_http_server.hpp"

namespace tolvarium {
namespace {

constexpr std::string_view kCallbackPath = "/callback";

// One browser visit is all this server exists for, but any local program can open connections
// to it and say nothing. A browser sends its request as soon as it has connected, so a
// connection silent for a second is let go, and enough of them are served at once that a flood
// of silent ones passes in a few seconds instead of holding the browser's turn for minutes.
// Requests are small and have no body.
HttpServerLimits callback_server_limits() {
    HttpServerLimits limits;
    limits.request.request_time = std::chrono::seconds(10);
    limits.request.between_bytes = std::chrono::seconds(2);
    limits.request.max_head_bytes = 16 * 1024;
    limits.request.max_header_lines = 64;
    limits.request.max_body_bytes = 0;
    limits.keep_alive_idle = std::chrono::seconds(1);
    limits.max_connections = 128;
    limits.keep_alive_requests = 3;
    limits.idle_thread_exit = std::chrono::seconds(2);
    return limits;
}

std::string_view raw_target_part(const httplib::Request& request, bool query) {
    std::string_view target = request.target;
    const auto mark = target.find('?');
    if (!query) return target.substr(0, mark);
    return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

void install_route(GuardedHttpServer& http, std::shared_ptr<OAuthShared> shared, std::string state) {
    using Handled = httplib::Server::HandlerResponse;
    // Routing is exact and by the path as sent ("/%63allback" is another path). The library
    // would run the GET handler for HEAD too; here only GET reaches it.
    http.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        auto& own = const_cast<httplib::Request&>(request);
        own.ranges.clear();
        own.headers.erase("Accept-Encoding");
        if (raw_target_part(request, false) == kCallbackPath && request.method == "GET") return Handled::Unhandled;
        response.status = raw_target_part(request, false) == kCallbackPath ? 405 : 404;
        // A refused request's body is never read, so the connection cannot serve another one.
        response.set_header("Connection", "close");
        return Handled::Handled;
    });
    http.Get(std::string(kCallbackPath),
             [shared = std::move(shared), state = std::move(state)](const httplib::Request& request,
                                                                   httplib::Response& response) {
                 const CallbackAnswer answer =
                     handle_oauth_callback(decode_form_query(raw_target_part(request, true)), *shared, state);
                 response.status = answer.status;
                 response.set_content(std::string(answer.page), "text/html; charset=utf-8");
                 response.set_header("Cache-Control", "no-store");
             });
    http.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        response.status = 500;
        response.headers.clear();
        response.body.clear();
    });
}

}  // namespace

std::expected<std::uint16_t, std::string> start_oauth_callback_server(std::shared_ptr<OAuthShared> shared,
                                                                      std::string state) {
    auto http = std::make_shared<GuardedHttpServer>(callback_server_limits());
    install_route(*http, shared, std::move(state));
    http->set_address_family(AF_INET);
    errno = 0;
    const int port = http->bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        const int error = errno;
        return std::unexpected(fmt::format("No se pudo reservar un puerto para OAuth: {}",
                                           error != 0 ? std::system_category().message(error)
                                                      : std::string("no se pudo enlazar 127.0.0.1")));
    }
    // A burst of connections waits in the kernel's queue rather than in the browser's retries.
    http->widen_backlog();

    // The watcher owns the server's life: it serves until the trigger, then closes the listener,
    // lets the open connections finish and ends. Nobody waits for it.
    std::thread([http, shared = std::move(shared)] {
        std::thread serving([&http] { http->listen_after_bind(); });
        shared->wait_for_announcement(shared->timings.server_max_wait);
        std::this_thread::sleep_for(shared->timings.shutdown_grace);
        http->close_listener();
        serving.join();
    }).detach();
    return static_cast<std::uint16_t>(port);
}

}  // namespace tolvarium
