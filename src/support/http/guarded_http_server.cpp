#include "support/http/guarded_http_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/http/on_demand_task_queue.hpp"

namespace tolvarium {
namespace {

time_t whole_seconds(std::chrono::milliseconds duration) {
    return static_cast<time_t>(std::chrono::ceil<std::chrono::seconds>(duration).count());
}

// Closing a socket that still holds unread bytes resets the connection, and the reset can
// destroy an answer the client has not read yet (a 400 or 413 sent while it was still sending).
// So the sending side is closed first and what still arrives is read and dropped, for a moment
// and a few kilobytes at most, before the close.
void close_after_draining(socket_t sock) {
    ::shutdown(sock, SHUT_WR);
    constexpr std::size_t kDrainAtMost = 256 * 1024;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    char buffer[4096];
    for (std::size_t drained = 0; drained < kDrainAtMost;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd entry{sock, POLLIN, 0};
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) break;
        const auto n = ::recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        drained += static_cast<std::size_t>(n);
    }
    ::close(sock);
}

}  // namespace

GuardedHttpServer::GuardedHttpServer(const HttpServerLimits& limits) : limits_(limits) {
    new_task_queue = [max = limits_.max_connections, idle = limits_.idle_thread_exit] {
        return new OnDemandTaskQueue(max, idle);
    };
    // The library's own settings, for what it still does itself (the socket time-outs it sets on
    // every accepted connection); the limits above are applied by the connection.
    set_keep_alive_max_count(limits_.keep_alive_requests);
    set_keep_alive_timeout(whole_seconds(limits_.keep_alive_idle));
    set_read_timeout(whole_seconds(limits_.request.between_bytes));
    set_write_timeout(whole_seconds(limits_.request.write_wait));
    if (limits_.request.max_body_bytes) set_payload_max_length(*limits_.request.max_body_bytes);
}

void GuardedHttpServer::widen_backlog() {
    const auto sock = svr_sock_.load();
    if (sock != INVALID_SOCKET) ::listen(sock, SOMAXCONN);
}

void GuardedHttpServer::close_listener() {
    const auto sock = svr_sock_.exchange(INVALID_SOCKET);
    if (sock == INVALID_SOCKET) return;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    GuardedConnection connection(sock, limits_.request);
    const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    bool served = false;
    for (std::size_t count = 0; count < limits_.keep_alive_requests; ++count) {
        if (!connection.await_request(limits_.keep_alive_idle, stopping)) break;
        connection.begin_request();
        const bool last = count + 1 == limits_.keep_alive_requests;
        bool closed = false;
        served = process_request(connection, last, closed, nullptr);
        if (!served || closed || connection.must_close()) break;
    }
    close_after_draining(sock);
    return served;
}

}  // namespace tolvarium
