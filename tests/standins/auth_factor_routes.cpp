// Second factors of the account API: enrol, challenge, verify, remove. TOTP codes are checked
// for real against the factor's secret; phone codes go to the mailbox under the number.

#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "router.hpp"
#include "totp.hpp"
#include "support/uuid.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

constexpr std::int64_t kChallengeLifetimeSeconds = 300;

std::optional<json> factor_of(ServiceState& state, const AuthContext& context, const std::string& id,
                              httplib::Response& res) {
    const auto rows = state.store.query("SELECT * FROM factors WHERE id = ? AND user_id = ?", {id, context.user_id});
    if (rows.empty()) {
        reply_auth_error(res, 404, "mfa_factor_not_found", "Factor not found");
        return std::nullopt;
    }
    return rows[0];
}

std::string otpauth_uri(const std::string& issuer, const std::string& email, const std::string& secret) {
    return "otpauth://totp/" + issuer + ":" + email + "?algorithm=SHA1&digits=6&issuer=" + issuer +
           "&period=30&secret=" + secret;
}

void enroll(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto context = require_user(state, req, res);
    if (!context) return;
    // The service's rule: once a factor is verified, only a session that passed one adds another.
    if (below_account_assurance(state, *context)) {
        reply_auth_error(res, 403, "insufficient_aal", "AAL2 required to enroll a new factor");
        return;
    }
    const auto body = json_body(req);
    if (!body || !body->is_object()) {
        reply_auth_error(res, 400, "bad_json", "Could not parse request body as JSON");
        return;
    }
    const std::string type = body->value("factor_type", "");
    if (type != "totp" && type != "phone") {
        reply_auth_error(res, 400, "validation_failed", "factor_type needs to be totp or phone");
        return;
    }
    const std::string phone = body->contains("phone") && (*body)["phone"].is_string() ? (*body)["phone"].get<std::string>() : "";
    if (type == "phone" && phone.empty()) {
        reply_auth_error(res, 400, "validation_failed", "Invalid phone number format (E.164 required)");
        return;
    }
    const std::string name = body->contains("friendly_name") && (*body)["friendly_name"].is_string()
                                 ? (*body)["friendly_name"].get<std::string>()
                                 : "";
    if (!name.empty() &&
        !state.store.query("SELECT id FROM factors WHERE user_id = ? AND friendly_name = ?", {context->user_id, name}).empty()) {
        reply_auth_error(res, 422, "factor_exists",
                         "A factor with the friendly name \"" + name + "\" for this user already exists");
        return;
    }
    const std::string id = make_uuid_v4();
    const std::string now = state.timestamp();
    const std::string secret = type == "totp" ? base32_encode(random_bytes(20)) : "";
    state.store.query(
        "INSERT INTO factors(id, user_id, friendly_name, factor_type, secret, phone, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {id, context->user_id, name, type, secret, phone, now, now});
    if (type == "phone") {
        reply_json(res, 200, {{"id", id}, {"type", "phone"}, {"friendly_name", name}, {"phone", phone}});
        return;
    }
    const std::string issuer = body->contains("issuer") && (*body)["issuer"].is_string()
                                   ? (*body)["issuer"].get<std::string>()
                                   : "localhost";
    const std::string uri = otpauth_uri(issuer, context->user["email"].get<std::string>(), secret);
    reply_json(res, 200, {{"id", id},
                          {"type", "totp"},
                          {"friendly_name", name},
                          {"totp",
                           {{"qr_code", "data:image/svg+xml;utf-8,<svg xmlns=\"http://www.w3.org/2000/svg\"/>"},
                            {"secret", secret},
                            {"uri", uri}}}});
}

void challenge(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    const auto context = require_user(state, req, res);
    if (!context) return;
    const auto factor = factor_of(state, *context, captures[0], res);
    if (!factor) return;
    const std::string id = make_uuid_v4();
    const std::int64_t expires = ServiceState::unix_now() + kChallengeLifetimeSeconds;
    json code = nullptr;
    if ((*factor)["factor_type"] == "phone") {
        code = send_code(state, (*factor)["phone"].get<std::string>(), "sms", "Código de verificación");
    }
    state.store.query("INSERT INTO challenges(id, factor_id, code, expires_at) VALUES (?, ?, ?, ?)",
                      {id, captures[0], code, expires});
    reply_json(res, 200, {{"id", id}, {"type", (*factor)["factor_type"]}, {"expires_at", expires}});
}

void verify(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    const auto context = require_user(state, req, res);
    if (!context) return;
    const auto factor = factor_of(state, *context, captures[0], res);
    if (!factor) return;
    const auto body = json_body(req);
    const std::string challenge_id = body && body->is_object() ? body->value("challenge_id", "") : "";
    const std::string code = body && body->is_object() ? body->value("code", "") : "";
    const auto rows = state.store.query("SELECT * FROM challenges WHERE id = ? AND factor_id = ? AND used = 0",
                                        {challenge_id, captures[0]});
    if (rows.empty()) {
        reply_auth_error(res, 404, "mfa_challenge_not_found", "Challenge not found");
        return;
    }
    if (rows[0]["expires_at"].get<std::int64_t>() <= ServiceState::unix_now()) {
        reply_auth_error(res, 422, "mfa_challenge_expired",
                         "MFA challenge " + challenge_id + " has expired, verify against another challenge or create a new challenge.");
        return;
    }
    bool accepted = false;
    if ((*factor)["factor_type"] == "totp") {
        const auto secret = base32_decode((*factor)["secret"].get<std::string>());
        accepted = secret && totp_accepts(*secret, code, ServiceState::unix_now());
    } else {
        accepted = rows[0]["code"].is_string() && rows[0]["code"] == code;
    }
    if (!accepted) {
        reply_auth_error(res, 422, "mfa_verification_failed",
                         (*factor)["factor_type"] == "totp" ? "Invalid TOTP code entered" : "Invalid SMS code entered");
        return;
    }
    state.store.query("UPDATE challenges SET used = 1 WHERE id = ?", {challenge_id});
    state.store.query("UPDATE factors SET status = 'verified', updated_at = ? WHERE id = ?", {state.timestamp(), captures[0]});
    state.store.query("UPDATE sessions SET aal = 'aal2', amr = ? WHERE id = ?",
                      {(*factor)["factor_type"].get<std::string>(), context->session_id});
    // As the hosted service does, the raised session gets a new refresh token in place of its own.
    reply_json(res, 200, session_reply(state, context->session_id, swap_refresh_token(state, context->session_id)));
}

void unenroll(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures& captures) {
    const auto context = require_user(state, req, res);
    if (!context) return;
    const auto factor = factor_of(state, *context, captures[0], res);
    if (!factor) return;
    if ((*factor)["status"] == "verified" && context->aal != "aal2") {
        reply_auth_error(res, 403, "insufficient_aal", "AAL2 required to unenroll verified factor");
        return;
    }
    state.store.query("DELETE FROM factors WHERE id = ?", {captures[0]});
    reply_json(res, 200, {{"id", captures[0]}});
}

}  // namespace

void add_auth_factor_routes(Router& router) {
    router.add("POST", "/auth/v1/factors", enroll);
    router.add("POST", "/auth/v1/factors/([^/]+)/challenge", challenge);
    router.add("POST", "/auth/v1/factors/([^/]+)/verify", verify);
    router.add("DELETE", "/auth/v1/factors/([^/]+)", unenroll);
}

}  // namespace tolvarium::standins
