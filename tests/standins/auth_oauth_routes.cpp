// Sign-in through an outside identity provider: the account API's authorize endpoint and the
// provider's own consent page, both played here.
//
// GET /auth/v1/authorize checks the provider, the PKCE challenge and that the redirect goes to
// the loopback address, then either applies the outcome a test queued (POST /__test/oauth) at
// once, or shows the provider page where a person types the account's e-mail. Either way the
// browser ends at redirect_to with ?code= (exchanged by the pkce grant) or ?error=.

#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "router.hpp"
#include "support/uuid.hpp"

#include <regex>

namespace tolvarium::standins {

namespace {

using nlohmann::json;

constexpr std::int64_t kFlowLifetimeSeconds = 300;

bool loopback_redirect(const std::string& url) {
    static const std::regex pattern(R"(http://(localhost|127\.0\.0\.1)(:[0-9]{1,5})?(/[^#]*)?)");
    return std::regex_match(url, pattern);
}

std::string with_query(const std::string& url, const std::string& query) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

void redirect(httplib::Response& res, const std::string& location) {
    res.status = 302;
    res.set_header("Location", location);
}

// Signs `email` in at the provider: the account is created on its first visit, confirmed, with
// the metadata a provider fills in and no vault salt.
std::string code_for(ServiceState& state, const std::string& email, const std::string& provider,
                     const std::string& challenge, const std::string& method) {
    auto user = find_user_by_email(state, email);
    if (!user) {
        const std::string local_part = email.substr(0, email.find('@'));
        user = create_user(state, email, "", {{"email", email}, {"email_verified", true}, {"full_name", local_part}},
                           true, provider);
    }
    const std::string code = make_uuid_v4();
    state.store.query(
        "INSERT INTO flow_states(code, user_id, provider, code_challenge, code_challenge_method, expires_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {code, (*user)["id"], provider, challenge, method, ServiceState::unix_now() + kFlowLifetimeSeconds});
    return code;
}

std::string outcome_location(ServiceState& state, const json& outcome, const std::string& redirect_to,
                             const std::string& provider, const std::string& challenge, const std::string& method) {
    if (outcome.contains("error")) {
        return with_query(redirect_to, "error=" + percent_encode(outcome.value("error", "access_denied")) +
                                           "&error_description=" +
                                           percent_encode(outcome.value("error_description", "")));
    }
    const std::string email = normalise_email(outcome.value("email", ""));
    return with_query(redirect_to, "code=" + code_for(state, email, provider, challenge, method));
}

void authorize(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto query = decode_query(raw_query(req));
    const std::string provider = query_value(query, "provider").value_or("");
    const std::string redirect_to = query_value(query, "redirect_to").value_or("");
    const std::string challenge = query_value(query, "code_challenge").value_or("");
    std::string method = query_value(query, "code_challenge_method").value_or("");
    for (char& c : method) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (provider != "google") {
        reply_auth_error(res, 400, "validation_failed", "Unsupported provider: provider is not enabled");
        return;
    }
    if (challenge.empty() || (method != "s256" && method != "plain")) {
        reply_auth_error(res, 400, "validation_failed", "PKCE flow requires code_challenge_method and code_challenge");
        return;
    }
    if (!loopback_redirect(redirect_to)) {
        // Only the program's own loopback callback may receive a code here.
        reply_auth_error(res, 400, "validation_failed", "redirect_to is not an allowed address");
        return;
    }
    if (!state.oauth_outcomes.empty()) {
        const json outcome = state.oauth_outcomes.front();
        state.oauth_outcomes.pop_front();
        redirect(res, outcome_location(state, outcome, redirect_to, provider, challenge, method));
        return;
    }
    const std::string attempt = make_uuid_v4();
    state.store.query(
        "INSERT INTO oauth_attempts(id, provider, redirect_to, code_challenge, code_challenge_method, expires_at) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {attempt, provider, redirect_to, challenge, method, ServiceState::unix_now() + kFlowLifetimeSeconds});
    redirect(res, "/oauth/provider?attempt=" + attempt);
}

void provider_page(ServiceState&, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const std::string attempt = query_value(decode_query(raw_query(req)), "attempt").value_or("");
    const std::string a = html_escape(attempt);
    res.status = 200;
    res.set_content(
        "<!doctype html><html lang=\"es\"><head><meta charset=\"utf-8\"><title>Proveedor de prueba</title></head>"
        "<body><h1>Proveedor de identidad de prueba</h1>"
        "<form method=\"get\" action=\"/oauth/provider/decide\">"
        "<input type=\"hidden\" name=\"attempt\" value=\"" + a + "\">"
        "<label>Email <input type=\"email\" name=\"email\" required></label> "
        "<button type=\"submit\" name=\"decision\" value=\"allow\">Continuar</button> "
        "<button type=\"submit\" name=\"decision\" value=\"deny\" formnovalidate>Cancelar</button>"
        "</form></body></html>",
        "text/html; charset=utf-8");
}

void provider_decide(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto query = decode_query(raw_query(req));
    const std::string attempt = query_value(query, "attempt").value_or("");
    const auto rows = state.store.query("SELECT * FROM oauth_attempts WHERE id = ? AND expires_at > ?",
                                        {attempt, ServiceState::unix_now()});
    if (rows.empty()) {
        res.status = 400;
        res.set_content("Este intento de inicio de sesión ya no es válido.", "text/plain; charset=utf-8");
        return;
    }
    state.store.query("DELETE FROM oauth_attempts WHERE id = ?", {attempt});
    const json& row = rows[0];
    json outcome;
    const std::string email = normalise_email(query_value(query, "email").value_or(""));
    if (query_value(query, "decision").value_or("") != "allow" || email.find('@') == std::string::npos) {
        outcome = {{"error", "access_denied"}, {"error_description", "El usuario canceló el inicio de sesión"}};
    } else {
        outcome = {{"email", email}};
    }
    redirect(res, outcome_location(state, outcome, row["redirect_to"].get<std::string>(), row["provider"].get<std::string>(),
                                   row["code_challenge"].get<std::string>(), row["code_challenge_method"].get<std::string>()));
}

}  // namespace

void add_auth_oauth_routes(Router& router) {
    router.add("GET", "/auth/v1/authorize", authorize);
    router.add("GET", "/oauth/provider", provider_page);
    router.add("GET", "/oauth/provider/decide", provider_decide);
}

}  // namespace tolvarium::standins
