#include "app/testhost/testhost_server.hpp"

#include <httplib.h>

#include <fmt/format.h>
#include <algorithm>
#include <cstdlib>
#include <future>

#include "app/testhost/command_timing.hpp"
#include "platform/config/embedded_assets.hpp"
#include "platform/page_message.hpp"
#include "platform/session_icons.hpp"
#include "support/crypto/constant_time.hpp"
#include "support/crypto/secure_random.hpp"
#include "support/http/guarded_http_server.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

constexpr const char* kTokenHeader = "X-Testhost-Token";
// With the charset named, the HTTP library leaves the reply uncompressed: it would otherwise
// brotli-compress every answer for a browser, and a list of ten thousand entries (megabytes)
// then takes tens of seconds to compress, all of it on the page's wait.
constexpr const char* kJson = "application/json; charset=utf-8";

bool same_token(const std::string& given, const std::string& expected) {
    return constant_time_equal(given, expected);
}

bool known_label(const std::string& label) { return label == "main" || label == "quickaccess"; }

void answer_json(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, kJson);
}

std::string failure_body(const std::string& message) {
    return json{{"ok", false}, {"error", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Every connection has a thread of its own (an event stream holds one for its whole life), a
// request must arrive within its read time, and a body may be this large and no larger: the
// biggest import a test sends is a few megabytes.
// A delayed command holds its connection's thread; a minute is more than any test waits.
constexpr std::uint64_t kLongestFaultDelayMs = 60'000;

HttpServerLimits testhost_limits() {
    HttpServerLimits limits;
    limits.request.max_body_bytes = kTestHostMaxBodyBytes;
    return limits;
}

}  // namespace

std::optional<TestHostServer::CommandFault> TestHostServer::fault_for(const std::string& command,
                                                                     const json& args) const {
    std::lock_guard lock(faults_mutex_);
    auto it = faults_.find(command);
    if (it == faults_.end()) return std::nullopt;
    for (const auto& [key, value] : it->second.args.items()) {
        if (!args.is_object() || !args.contains(key) || args[key] != value) return std::nullopt;
    }
    return it->second;
}

std::string make_testhost_token() { return random_hex_token(32); }

TestHostServer::TestHostServer(HeadlessApp& app, std::string token)
    : app_(app), token_(std::move(token)), server_(std::make_unique<GuardedHttpServer>(testhost_limits())) {
    install_routes();
}

TestHostServer::~TestHostServer() { stop(); }

std::expected<std::uint16_t, std::string> TestHostServer::start(std::uint16_t port) {
    int bound = port == 0 ? server_->bind_to_any_port("127.0.0.1") : (server_->bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) return std::unexpected(fmt::format("cannot listen on 127.0.0.1:{}", port));
    server_->widen_backlog();
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    return static_cast<std::uint16_t>(bound);
}

void TestHostServer::stop() {
    app_.events().close_all();
    // close_listener, not the library's stop(), which does nothing before the accept loop runs.
    if (server_) server_->close_listener();
    if (thread_.joinable()) thread_.join();
}

void TestHostServer::install_routes() {
    server_->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (same_token(req.get_header_value(kTokenHeader), token_)) return httplib::Server::HandlerResponse::Unhandled;
        answer_json(res, 403, failure_body("forbidden"));
        return httplib::Server::HandlerResponse::Handled;
    });

    server_->Post(R"(/__ipc/([^/]+))", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string label = req.matches[1];
        if (!known_label(label)) return answer_json(res, 404, failure_body(fmt::format("no window `{}`", label)));
        auto message = read_page_message(req.body);
        if (!message) return answer_json(res, 400, failure_body(message.error().message));
        if (auto fault = fault_for(message->command, message->args)) {
            std::this_thread::sleep_for(fault->delay);
            if (fault->error) return answer_json(res, 200, failure_body(*fault->error));
        }
        struct Answer {
            bool ok;
            std::string text;
            std::chrono::steady_clock::duration took;
        };
        auto answered = std::make_shared<std::promise<Answer>>();
        auto reply = answered->get_future();
        const std::string command = message->command;
        IpcRequest request;
        request.command = std::move(message->command);
        request.payload = std::move(message->args);
        request.repeated_keys = std::move(message->repeated_keys);
        request.window = app_.get_window(label);
        // A reply that comes from a worker (a task) or from no handler at all is timed from here.
        const auto delivered = std::chrono::steady_clock::now();
        request.reply = IpcReply([answered, delivered](bool ok, std::string text) {
            const auto took = std::chrono::steady_clock::now() - command_started_here().value_or(delivered);
            answered->set_value({ok, std::move(text), took});
        });
        app_.deliver(std::move(request));
        auto [ok, text, took] = reply.get();
        res.set_header("Server-Timing", server_timing_value(command, took));
        // The reply is already JSON text: it is placed as it is, keeping its key order.
        answer_json(res, 200, ok ? "{\"ok\":true,\"value\":" + text + "}" : "{\"ok\":false,\"error\":" + text + "}");
    });

    server_->Get(R"(/__ipc/([^/]+)/events)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string label = req.matches[1];
        // Events go to every page; a channel message only to the window whose page opened it.
        if (!known_label(label)) return answer_json(res, 404, failure_body(fmt::format("no window `{}`", label)));
        auto subscription = app_.events().subscribe();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [subscription, label, first = std::make_shared<bool>(true)](std::size_t, httplib::DataSink& sink) {
                if (*first) {
                    *first = false;
                    const std::string hello = ": connected\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                auto event = subscription->next(std::chrono::seconds(15));
                if (!event) {
                    if (subscription->closed()) return false;
                    const std::string keep_alive = ": keep-alive\n\n";
                    return sink.write(keep_alive.data(), keep_alive.size());
                }
                if (event->channel && event->window != label) return true;
                json envelope = event->channel ? json{{"channel", *event->channel}, {"message", event->payload}}
                                               : json{{"event", event->name}, {"payload", event->payload}};
                std::string message = "data: " + envelope.dump(-1, ' ', false, json::error_handler_t::replace) + "\n\n";
                return sink.write(message.data(), message.size());
            },
            [this, subscription](bool) { app_.events().unsubscribe(subscription); });
    });

    server_->Post("/__test/emit", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (body.is_discarded() || !body.is_object() || !body.contains("event") || !body["event"].is_string()) {
            return answer_json(res, 400, failure_body("expected {\"event\": NAME, \"payload\": JSON}"));
        }
        auto sent = app_.emit(body["event"].get<std::string>(), body.value("payload", json()));
        answer_json(res, 200, sent ? json{{"ok", true}}.dump() : failure_body(sent.error()));
    });

    server_->Post("/__test/dialog-answers", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        json answers = body.is_object() ? body.value("answers", json()) : body;
        if (!answers.is_array()) return answer_json(res, 400, failure_body("expected {\"answers\": [...]}"));
        for (const auto& answer : answers) app_.headless_dialogs().queue_answer(answer);
        answer_json(res, 200, json{{"ok", true}, {"queued", answers.size()}}.dump());
    });

    server_->Post("/__test/command-faults", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("command") || !body["command"].is_string() ||
            (body.contains("delay_ms") && !body["delay_ms"].is_number_unsigned()) ||
            (body.contains("error") && !body["error"].is_string()) ||
            (body.contains("args") && !body["args"].is_object())) {
            return answer_json(res, 400, failure_body(
                "expected {\"command\": NAME, \"delay_ms\": N, \"error\": TEXT, \"args\": {...}}"));
        }
        CommandFault fault;
        fault.delay = std::chrono::milliseconds(std::min<std::uint64_t>(body.value("delay_ms", 0ULL), kLongestFaultDelayMs));
        if (body.contains("error")) fault.error = body["error"].get<std::string>();
        if (body.contains("args")) fault.args = body["args"];
        std::lock_guard lock(faults_mutex_);
        faults_[body["command"].get<std::string>()] = std::move(fault);
        answer_json(res, 200, json{{"ok", true}}.dump());
    });
    server_->Delete("/__test/command-faults", [this](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(faults_mutex_);
        faults_.clear();
        answer_json(res, 200, json{{"ok", true}}.dump());
    });

    // From now on the platform call `call` ("window.set_content_protection", ...) fails with
    // `error`, as the desktop backend refuses what this one would grant.
    server_->Post("/__test/platform-failures", [this](const httplib::Request& req, httplib::Response& res) {
        json body = json::parse(req.body, nullptr, false);
        if (!body.is_object() || !body.contains("call") || !body["call"].is_string() || !body.contains("error") ||
            !body["error"].is_string()) {
            return answer_json(res, 400, failure_body("expected {\"call\": NAME, \"error\": TEXT}"));
        }
        app_.recorder().fail(body["call"].get<std::string>(), body["error"].get<std::string>());
        answer_json(res, 200, json{{"ok", true}}.dump());
    });

    server_->Get("/__test/recorded", [this](const httplib::Request&, httplib::Response& res) {
        answer_json(res, 200, json{{"calls", app_.recorder().calls()}}.dump(-1, ' ', false, json::error_handler_t::replace));
    });

    // The entry icons, as the desktop program serves them on its own scheme.
    server_->Get(std::string(kIconPath), [](const httplib::Request& req, httplib::Response& res) {
        auto icon = SessionIcons::process().get_blocking(req.get_param_value("domain"),
                                                         std::atoi(req.get_param_value("sz").c_str()));
        if (!icon) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content(icon->body, icon->content_type);
    });

    server_->Get(R"(/(.*))", [](const httplib::Request& req, httplib::Response& res) {
        auto asset = resolve_asset(req.path);
        if (!asset) {
            res.status = 404;
            res.set_content("not found", "text/plain");
            return;
        }
        res.set_content(asset->body, asset->content_type);
    });
}

}  // namespace tolvarium
