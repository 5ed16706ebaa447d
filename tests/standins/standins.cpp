#include "standins.hpp"

#include "http_reply.hpp"
#include "jwt.hpp"
#include "router.hpp"
#include "service_state.hpp"
#include "test_controls.hpp"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <thread>

namespace tolvarium::standins {

namespace {

constexpr auto kLongestDelay = std::chrono::milliseconds(120000);

bool starts_with(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// The backend's gateway wants the anonymous key on both APIs; only the browser-facing authorize
// endpoint goes without.
bool needs_api_key(const std::string& path) {
    if (starts_with(path, "/auth/v1/authorize")) return false;
    return starts_with(path, "/auth/v1/") || starts_with(path, "/rest/v1/");
}

LoggedRequest to_logged(const httplib::Request& req) {
    LoggedRequest out;
    out.method = req.method;
    out.path = raw_path(req);
    out.query = raw_query(req);
    for (const auto& [name, value] : req.headers) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // httplib adds these itself; they were not sent by the client.
        if (lower == "remote_addr" || lower == "remote_port" || lower == "local_addr" || lower == "local_port") continue;
        out.headers[lower] = value;
    }
    out.body = req.body;
    return out;
}

void answer_unrouted(const std::string& path, Router::Outcome outcome, httplib::Response& res) {
    const int status = outcome == Router::Outcome::method_not_allowed ? 405 : 404;
    if (starts_with(path, "/auth/v1/")) {
        reply_auth_error(res, status, status == 405 ? "method_not_allowed" : "not_found",
                         status == 405 ? "Method Not Allowed" : "Not Found");
    } else if (starts_with(path, "/rest/v1/")) {
        reply_rest_error(res, status, status == 405 ? "PGRST117" : "PGRST125",
                         status == 405 ? "Unsupported HTTP method" : "Invalid path specified in request URL");
    } else {
        res.status = status;
        res.set_content(status == 405 ? "Method Not Allowed" : "Not Found", "text/plain");
    }
}

}  // namespace

struct StandIns::Impl {
    explicit Impl(const StandInsOptions& options)
        : state(options.data_dir, options.jwt_secret, options.update_token) {
        add_auth_routes(router);
        add_auth_factor_routes(router);
        add_auth_oauth_routes(router);
        add_rest_routes(router);
        add_worker_routes(router);
        add_invite_page_routes(router);
        add_media_routes(router);
        add_pwned_routes(router);
        add_share_routes(router);
        add_favicon_routes(router);
        add_feed_routes(router);
        add_test_routes(test_router);
        seed_breached_corpus(state);
        offer_version_from_environment(state.feed);
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        const std::string path = raw_path(req);
        if (starts_with(path, "/__test/")) {
            std::lock_guard lock(state.mutex);
            run_guarded(test_router, path, req, res);
            return;
        }
        const std::size_t seq = state.log.record(to_logged(req));
        bool lose_reply = false;
        std::optional<FaultSpec> answer_after;  // a status that replaces the route's own answer
        if (auto fault = state.faults.take(req.method, path, raw_query(req))) {
            lose_reply = fault->lose_reply && !fault->status;
            if (fault->lose_reply && fault->status) answer_after = fault;
            if (fault->delay.count() > 0 && state.sleep_or_stop(std::min(fault->delay, kLongestDelay))) {
                reply_empty(res, 503);
                return;
            }
            if (fault->drop_connection) {
                res.status = fault->status.value_or(200);
                // Headers go out, then the body is abandoned: the client sees the connection close.
                res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink&) { return false; });
                return;
            }
            if (fault->status && !answer_after) {
                res.status = *fault->status;
                res.set_content(fault->body, fault->content_type);
                state.log.set_status(seq, res.status);
                return;
            }
        }
        if (needs_api_key(path) && !api_key_ok(req, res)) {
            state.log.set_status(seq, res.status);
            return;
        }
        if (starts_with(path, "/rest/v1/")) {
            // The table API serves requests at once, each in its own transaction on a pooled
            // connection; it takes the mutex itself, briefly, to check the token.
            run_guarded(router, path, req, res);
        } else {
            std::lock_guard lock(state.mutex);
            run_guarded(router, path, req, res);
        }
        if (answer_after) {
            // The work is done, and a gateway in between answers a failure all the same.
            res.status = *answer_after->status;
            res.set_content(answer_after->body, answer_after->content_type);
        }
        state.log.set_status(seq, res.status);
        if (lose_reply) {
            // The work is done; only the answer goes missing.
            res.body.clear();
            res.set_chunked_content_provider("application/json", [](std::size_t, httplib::DataSink&) { return false; });
        }
    }

    bool api_key_ok(const httplib::Request& req, httplib::Response& res) const {
        std::string key = req.get_header_value("apikey");
        if (key.empty()) key = query_value(decode_query(raw_query(req)), "apikey").value_or("");
        if (key.empty()) {
            reply_json(res, 401, {{"message", "No API key found in request"},
                                  {"hint", "No `apikey` request header or url param was found."}});
            return false;
        }
        if (!constant_time_equal(key, state.anon_key)) {
            reply_json(res, 401, {{"message", "Invalid API key"},
                                  {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
            return false;
        }
        return true;
    }

    void run_guarded(const Router& which, const std::string& path, const httplib::Request& req, httplib::Response& res) {
        try {
            const auto outcome = which.dispatch(state, req, res);
            if (outcome != Router::Outcome::handled) answer_unrouted(path, outcome, res);
        } catch (const std::exception& error) {
            reply_json(res, 500, {{"code", 500}, {"message", std::string("stand-in failure: ") + error.what()}});
        }
    }

    ServiceState state;
    Router router;
    Router test_router;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

std::expected<std::unique_ptr<StandIns>, std::string> StandIns::start(StandInsOptions options) {
    std::unique_ptr<Impl> impl;
    try {
        impl = std::make_unique<Impl>(options);
    } catch (const std::exception& error) {
        return std::unexpected(std::string(error.what()));
    }
    Impl* raw = impl.get();
    const auto handler = [raw](const httplib::Request& req, httplib::Response& res) { raw->handle(req, res); };
    for (const char* pattern : {"/.*", "/"}) {
        raw->server.Get(pattern, handler);
        raw->server.Post(pattern, handler);
        raw->server.Put(pattern, handler);
        raw->server.Patch(pattern, handler);
        raw->server.Delete(pattern, handler);
        raw->server.Options(pattern, handler);
    }
    raw->server.set_keep_alive_timeout(2);
    raw->server.set_payload_max_length(16 * 1024 * 1024);
    raw->port = options.port == 0 ? raw->server.bind_to_any_port("127.0.0.1")
                                  : (raw->server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
    if (raw->port <= 0) return std::unexpected("cannot bind 127.0.0.1:" + std::to_string(options.port));
    raw->state.base_url = "http://127.0.0.1:" + std::to_string(raw->port);
    raw->thread = std::thread([raw] { raw->server.listen_after_bind(); });
    // The library's stop() does nothing until the accept loop runs: a stop before it would leave
    // the thread waiting in accept for good, so the stand-ins are handed out only once it runs.
    while (!raw->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::unique_ptr<StandIns>(new StandIns(std::move(impl)));
}

StandIns::StandIns(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

StandIns::~StandIns() {
    impl_->state.signal_stop();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::uint16_t StandIns::port() const { return static_cast<std::uint16_t>(impl_->port); }
std::string StandIns::base_url() const { return impl_->state.base_url; }
std::string StandIns::worker_url() const { return base_url() + "/worker"; }
std::string StandIns::media_url() const { return base_url() + "/media"; }
std::string StandIns::pwned_url() const { return base_url() + "/pwned"; }
std::string StandIns::share_url() const { return base_url() + "/share"; }
std::string StandIns::feed_url() const { return base_url() + "/feed/latest.json"; }
std::string StandIns::anon_key() const { return impl_->state.anon_key; }
std::string StandIns::update_token() const { return impl_->state.update_token; }

std::string StandIns::feed_public_key_file() const {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.feed.key->public_key_file();
}

std::string StandIns::feed_public_key_base64() const {
    std::lock_guard lock(impl_->state.mutex);
    return feed_info(impl_->state)["pubkey"].get<std::string>();
}

nlohmann::json StandIns::mailbox(const std::string& email) const {
    std::lock_guard lock(impl_->state.mutex);
    return control_mailbox(impl_->state, email);
}

std::string StandIns::latest_code(const std::string& email) const {
    const auto messages = mailbox(email);
    if (messages.empty() || !messages.back()["code"].is_string()) return {};
    return messages.back()["code"].get<std::string>();
}

std::string StandIns::current_totp(const std::string& factor_id) const {
    std::lock_guard lock(impl_->state.mutex);
    return control_totp(impl_->state, factor_id).value_or("");
}

std::vector<LoggedRequest> StandIns::requests() const { return impl_->state.log.all(); }
std::vector<LoggedRequest> StandIns::requests_to(const std::string& method, const std::string& path) const {
    return impl_->state.log.matching(method, path);
}
void StandIns::clear_requests() { impl_->state.log.clear(); }

int StandIns::add_fault(FaultSpec fault) { return impl_->state.faults.add(std::move(fault)); }
void StandIns::remove_fault(int id) { impl_->state.faults.remove(id); }
void StandIns::clear_faults() { impl_->state.faults.clear(); }

void StandIns::clear_mail_sends() {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.mail_limits.clear();
}

void StandIns::set_token_lifetime(std::chrono::seconds lifetime) {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.config.token_lifetime_seconds = lifetime.count();
}

std::string StandIns::configure(const nlohmann::json& settings) {
    std::lock_guard lock(impl_->state.mutex);
    return impl_->state.config.apply(settings);
}

std::string StandIns::create_user(const std::string& email, const std::string& password,
                                  const nlohmann::json& user_metadata, bool confirmed) {
    std::lock_guard lock(impl_->state.mutex);
    auto id = control_create_user(impl_->state, {{"email", email}, {"password", password},
                                                 {"user_metadata", user_metadata}, {"confirmed", confirmed}});
    return id ? *id : std::string();
}

void StandIns::queue_oauth_outcome(const nlohmann::json& outcome) {
    std::lock_guard lock(impl_->state.mutex);
    impl_->state.oauth_outcomes.push_back(outcome);
}

void StandIns::add_breached_password(const std::string& password, std::uint32_t count) {
    std::lock_guard lock(impl_->state.mutex);
    control_add_breached(impl_->state, {{"password", password}, {"count", count}});
}

nlohmann::json StandIns::table_rows(const std::string& table) const {
    std::lock_guard lock(impl_->state.mutex);
    return control_table_rows(impl_->state, table);
}

std::expected<nlohmann::json, std::string> StandIns::insert_row(const std::string& table, const nlohmann::json& row) {
    std::lock_guard lock(impl_->state.mutex);
    return control_insert_row(impl_->state, table, row);
}

int StandIns::database_server_pid() const { return impl_->state.database->cluster().server_pid(); }
std::string StandIns::database_conninfo() const { return impl_->state.database->conninfo(); }

std::string StandIns::configure_feed(const nlohmann::json& settings) {
    std::lock_guard lock(impl_->state.mutex);
    return control_configure_feed(impl_->state, settings);
}

}  // namespace tolvarium::standins
