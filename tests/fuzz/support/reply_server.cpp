/*
 * Runs an HTTP server on a thread of its own that answers from one stored status and body. The
 * handler copies both under the mutex that answer() takes to replace them, so a reply never mixes
 * two answers.
 */
#include "support/reply_server.hpp"

#include <httplib.h>

#include <mutex>
#include <stdexcept>
#include <thread>

namespace tolvarium::fuzz {

struct ReplyServer::Impl {
    httplib::Server http;
    std::thread serving;
    int port = 0;
    std::mutex mutex;
    int status = 200;
    std::string body;
};

ReplyServer::ReplyServer() : impl_(std::make_unique<Impl>()) {
    auto reply = [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(impl_->mutex);
        res.status = impl_->status;
        res.set_content(impl_->body, "application/json");
    };
    impl_->http.Get(".*", reply).Post(".*", reply).Put(".*", reply).Patch(".*", reply).Delete(".*", reply);
    impl_->port = impl_->http.bind_to_any_port("127.0.0.1");
    // Thrown before the thread starts, so no running thread is left behind.
    if (impl_->port <= 0) throw std::runtime_error("cannot bind a loopback port for the reply server");
    // Bound already: a request sent before the loop starts waits in the listen queue.
    impl_->serving = std::thread([this] { impl_->http.listen_after_bind(); });
}

ReplyServer::~ReplyServer() {
    // Stopping comes first because the thread ends only when the listen loop returns; joining then
    // keeps Impl alive until the thread is done with it.
    impl_->http.stop();
    impl_->serving.join();
}

void ReplyServer::answer(int status, std::string body) {
    std::lock_guard lock(impl_->mutex);
    impl_->status = status;
    impl_->body = std::move(body);
}

std::string ReplyServer::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

}  // namespace tolvarium::fuzz
