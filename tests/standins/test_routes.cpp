// The /__test routes through which tests and people look into and steer the stand-ins; the list
// is in standins.hpp and README.md.

#include "http_reply.hpp"
#include "router.hpp"
#include "test_controls.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

void bad_request(httplib::Response& res, const std::string& error) { reply_json(res, 400, {{"error", error}}); }

std::optional<json> object_body(const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req);
    if (!body || !body->is_object()) {
        bad_request(res, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

std::string param(const httplib::Request& req, const std::string& name) {
    return query_value(decode_query(raw_query(req)), name).value_or("");
}

void mailbox(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const std::string email = param(req, "email");
    if (email.empty()) return bad_request(res, "?email= is required");
    reply_json(res, 200, control_mailbox(state, email));
}

void requests(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const std::string path = param(req, "path");
    const auto entries = path.empty() ? state.log.all() : state.log.matching(param(req, "method"), path);
    json out = json::array();
    for (const auto& entry : entries) out.push_back(entry.to_json());
    reply_json(res, 200, out);
}

void clear_requests(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures&) {
    state.log.clear();
    reply_empty(res, 204);
}

void add_fault(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = object_body(req, res);
    if (!body) return;
    std::string error;
    auto fault = FaultSpec::from_json(*body, error);
    if (!fault) return bad_request(res, error);
    reply_json(res, 201, {{"id", state.faults.add(*fault)}});
}

void list_faults(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures&) {
    reply_json(res, 200, state.faults.to_json());
}

void clear_faults(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const std::string id = param(req, "id");
    if (id.empty()) {
        state.faults.clear();
    } else {
        try {
            state.faults.remove(std::stoi(id));
        } catch (const std::exception&) {
            return bad_request(res, "?id= must be a number");
        }
    }
    reply_empty(res, 204);
}

void get_config(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures&) {
    reply_json(res, 200, state.config.to_json());
}

void set_config(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = object_body(req, res);
    if (!body) return;
    if (const std::string error = state.config.apply(*body); !error.empty()) return bad_request(res, error);
    reply_json(res, 200, state.config.to_json());
}

void create_user(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = object_body(req, res);
    if (!body) return;
    auto id = control_create_user(state, *body);
    if (!id) return bad_request(res, id.error());
    reply_json(res, 201, {{"id", *id}});
}

void queue_oauth(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = object_body(req, res);
    if (!body) return;
    if (!body->value("email", json()).is_string() && !body->value("error", json()).is_string()) {
        return bad_request(res, "\"email\" or \"error\" is required");
    }
    state.oauth_outcomes.push_back(*body);
    reply_empty(res, 204);
}

void add_pwned(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = object_body(req, res);
    if (!body) return;
    if (const std::string error = control_add_breached(state, *body); !error.empty()) return bad_request(res, error);
    reply_empty(res, 204);
}

void get_feed(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures&) {
    reply_json(res, 200, feed_info(state));
}

void set_feed(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = object_body(req, res);
    if (!body) return;
    if (const std::string error = control_configure_feed(state, *body); !error.empty()) return bad_request(res, error);
    reply_json(res, 200, feed_info(state));
}

void table_rows(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures& captures) {
    reply_json(res, 200, control_table_rows(state, captures[0]));
}

void insert_rows(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    const auto body = json_body(req);
    if (!body || !(body->is_object() || body->is_array())) return bad_request(res, "the body must be a row or an array of rows");
    json stored = json::array();
    for (const auto& row : body->is_array() ? *body : json::array({*body})) {
        auto inserted = control_insert_row(state, captures[0], row);
        if (!inserted) return bad_request(res, inserted.error());
        stored.push_back(*inserted);
    }
    reply_json(res, 201, stored);
}

void accept_invitation(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = object_body(req, res);
    if (!body) return;
    auto member = control_accept_invitation(state, body->value("token", ""));
    if (!member) return bad_request(res, member.error());
    reply_json(res, 200, *member);
}

void totp(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    auto code = control_totp(state, param(req, "factor_id"));
    if (!code) return bad_request(res, code.error());
    reply_json(res, 200, {{"code", *code}});
}

// Forgets what the account API mailed so far, so that a test can have a second code at once.
void clear_mail_sends(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures&) {
    state.mail_limits.clear();
    reply_empty(res, 204);
}

void info(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures&) {
    reply_json(res, 200, {{"base_url", state.base_url},
                          {"anon_key", state.anon_key},
                          {"update_token", state.update_token},
                          {"worker_url", state.base_url + "/worker"},
                          {"media_url", state.base_url + "/media"},
                          {"pwned_url", state.base_url + "/pwned"},
                          {"share_url", state.base_url + "/share"},
                          {"feed_url", state.base_url + "/feed/latest.json"},
                          {"database", {{"socket_dir", state.database->cluster().socket_dir()},
                                        {"server_pid", state.database->cluster().server_pid()}}}});
}

}  // namespace

void add_test_routes(Router& router) {
    router.add("GET", "/__test/mailbox", mailbox);
    router.add("GET", "/__test/requests", requests);
    router.add("DELETE", "/__test/requests", clear_requests);
    router.add("POST", "/__test/faults", add_fault);
    router.add("GET", "/__test/faults", list_faults);
    router.add("DELETE", "/__test/faults", clear_faults);
    router.add("GET", "/__test/config", get_config);
    router.add("POST", "/__test/config", set_config);
    router.add("POST", "/__test/users", create_user);
    router.add("POST", "/__test/oauth", queue_oauth);
    router.add("POST", "/__test/pwned", add_pwned);
    router.add("GET", "/__test/feed", get_feed);
    router.add("POST", "/__test/feed", set_feed);
    router.add("GET", "/__test/tables/([a-z_]+)", table_rows);
    router.add("POST", "/__test/tables/([a-z_]+)", insert_rows);
    router.add("POST", "/__test/team/accept", accept_invitation);
    router.add("GET", "/__test/totp", totp);
    router.add("GET", "/__test/info", info);
    router.add("DELETE", "/__test/mail-sends", clear_mail_sends);
}

}  // namespace tolvarium::standins
