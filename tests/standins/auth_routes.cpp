// The account API under /auth/v1: grants, e-mailed codes, sign-up, the user and sign-out.
// Error replies carry the codes and messages the hosted account service uses.

#include "auth_accounts.hpp"
#include "auth_email_change.hpp"
#include "support/uuid.hpp"
#include "http_reply.hpp"
#include "jwt.hpp"
#include "router.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

std::string text_member(const json& body, const char* key) {
    return body.is_object() && body.contains(key) && body[key].is_string() ? body[key].get<std::string>()
                                                                          : std::string();
}

bool plausible_email(const std::string& email) {
    const auto at = email.find('@');
    return at != std::string::npos && at > 0 && at + 1 < email.size() &&
           email.find('@', at + 1) == std::string::npos && email.find(' ') == std::string::npos;
}

void reply_refusal(httplib::Response& res, const AuthRefusal& refusal) {
    reply_auth_error(res, refusal.status, refusal.error_code, refusal.message);
}

void refuse_bad_email(httplib::Response& res) {
    reply_auth_error(res, 400, "validation_failed", "Unable to validate email address: invalid format");
}

bool weak_password(const std::string& password, httplib::Response& res) {
    if (password.size() >= 6) return false;
    reply_json(res, 422, {{"code", 422},
                          {"error_code", "weak_password"},
                          {"msg", "Password should be at least 6 characters."},
                          {"weak_password", {{"reasons", {"length"}}}}});
    return true;
}

std::optional<json> object_body(const httplib::Request& req, httplib::Response& res) {
    auto body = json_body(req);
    if (!body || !body->is_object()) {
        reply_auth_error(res, 400, "bad_json", "Could not parse request body as JSON");
        return std::nullopt;
    }
    return body;
}

void password_grant(ServiceState& state, const json& body, httplib::Response& res) {
    const std::string email = normalise_email(text_member(body, "email"));
    const std::string password = text_member(body, "password");
    if (email.empty() || password.empty()) {
        reply_auth_error(res, 400, "validation_failed", "missing email or phone");
        return;
    }
    const auto user = find_user_by_email(state, email);
    if (!user || !password_matches(*user, password)) {
        reply_auth_error(res, 400, "invalid_credentials", "Invalid login credentials");
        return;
    }
    if ((*user)["email_confirmed_at"].is_null()) {
        reply_auth_error(res, 400, "email_not_confirmed", "Email not confirmed");
        return;
    }
    reply_json(res, 200, issue_session(state, *user, "password"));
}

void refresh_grant(ServiceState& state, const json& body, httplib::Response& res) {
    const std::string token = text_member(body, "refresh_token");
    const auto rows = state.store.query(
        "SELECT r.token, r.used, r.used_at, r.session_id, s.revoked FROM refresh_tokens r "
        "JOIN sessions s ON s.id = r.session_id WHERE r.token = ?",
        {token});
    if (token.empty() || rows.empty() || rows[0]["revoked"].get<int>() != 0) {
        reply_grant_error(res, 400, "invalid_grant", "Invalid Refresh Token: Refresh Token Not Found");
        return;
    }
    const std::string session_id = rows[0]["session_id"].get<std::string>();
    if (rows[0]["used"].get<int>() != 0 && state.config.refresh_reuse_refused) {
        // Within the reuse interval, the token retired last answers its live successor: the
        // client's reply was lost, nothing leaked.
        const bool recent = rows[0]["used_at"].is_number_integer() &&
                            rows[0]["used_at"].get<std::int64_t>() + state.config.refresh_reuse_interval_seconds >
                                ServiceState::unix_now();
        const auto successor = state.store.query(
            "SELECT token FROM refresh_tokens WHERE parent = ? AND used = 0 AND session_id = ?", {token, session_id});
        if (recent && !successor.empty()) {
            reply_json(res, 200, session_reply(state, session_id, successor[0]["token"].get<std::string>()));
            return;
        }
        // A used token coming back means it leaked: the whole session ends.
        revoke_session(state, session_id);
        reply_grant_error(res, 400, "invalid_grant", "Invalid Refresh Token: Already Used");
        return;
    }
    std::string next = token;
    if (state.config.refresh_rotation) next = swap_refresh_token(state, session_id);
    reply_json(res, 200, session_reply(state, session_id, next));
}

void pkce_grant(ServiceState& state, const json& body, httplib::Response& res) {
    const std::string code = text_member(body, "auth_code");
    const std::string verifier = text_member(body, "code_verifier");
    if (code.empty() || verifier.empty()) {
        reply_auth_error(res, 400, "validation_failed", "invalid request: both auth code and code verifier should be non-empty");
        return;
    }
    const auto rows = state.store.query(
        "SELECT * FROM flow_states WHERE code = ? AND used = 0 AND expires_at > ?", {code, ServiceState::unix_now()});
    if (rows.empty()) {
        reply_auth_error(res, 404, "flow_state_not_found", "invalid flow state, no valid flow state found");
        return;
    }
    const json& flow = rows[0];
    const std::string challenge = flow["code_challenge"].get<std::string>();
    const bool matches = flow["code_challenge_method"] == "s256"
                             ? constant_time_equal(base64url_encode(sha256(verifier)), challenge)
                             : constant_time_equal(verifier, challenge);
    if (!matches) {
        reply_auth_error(res, 403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
        return;
    }
    state.store.query("UPDATE flow_states SET used = 1 WHERE code = ?", {code});
    const auto user = find_user_by_id(state, flow["user_id"].get<std::string>());
    reply_json(res, 200, issue_session(state, *user, "oauth"));
}

void token(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto query = decode_query(raw_query(req));
    const std::string grant = query_value(query, "grant_type").value_or("");
    auto body = object_body(req, res);
    if (!body) return;
    if (grant == "password") return password_grant(state, *body, res);
    if (grant == "refresh_token") return refresh_grant(state, *body, res);
    if (grant == "pkce") return pkce_grant(state, *body, res);
    reply_auth_error(res, 400, "unsupported_grant_type", "unsupported_grant_type");
}

// A sign-in code, as the service documents /otp: it takes no purpose, and an address without
// an account gets one made (unless "create_user" is false) along with its first code.
void otp(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    auto body = object_body(req, res);
    if (!body) return;
    const std::string email = normalise_email(text_member(*body, "email"));
    if (!plausible_email(email)) return refuse_bad_email(res);
    const auto user = find_user_by_email(state, email);
    if (!user && body->contains("create_user") && (*body)["create_user"] != true) {
        reply_auth_error(res, 422, "otp_disabled", "Signups not allowed for otp");
        return;
    }
    const bool confirmed = user && !(*user)["email_confirmed_at"].is_null();
    const std::string kind = confirmed ? "magiclink" : "signup";
    if (auto refused = mail_refusal(state, email, kind)) return reply_refusal(res, *refused);
    if (!user) create_user(state, email, "", body->value("data", json::object()), false);
    send_code(state, email, kind, confirmed ? "Tu código de acceso" : "Confirma tu registro");
    reply_json(res, 200, json::object());
}

// The start of a password reset: a recovery code to an address that has an account. Unknown
// addresses get the same answer and no account, so the route tells nobody who has one.
void recover(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    auto body = object_body(req, res);
    if (!body) return;
    const std::string email = normalise_email(text_member(*body, "email"));
    if (!plausible_email(email)) return refuse_bad_email(res);
    if (find_user_by_email(state, email)) {
        if (auto refused = mail_refusal(state, email, "recovery")) return reply_refusal(res, *refused);
        send_code(state, email, "recovery", "Restablece tu contraseña");
    }
    reply_json(res, 200, json::object());
}

void verify(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    auto body = object_body(req, res);
    if (!body) return;
    const std::string type = text_member(*body, "type");
    const std::string email = normalise_email(text_member(*body, "email"));
    const std::string code = text_member(*body, "token");
    std::vector<std::string> kinds;
    if (type == "email") kinds = {"signup", "magiclink", "email"};
    else if (type == "signup" || type == "magiclink" || type == "recovery" || type == "email_change") kinds = {type};
    else {
        reply_auth_error(res, 400, "validation_failed", "Verify requires a verification type");
        return;
    }
    if (type == "email_change") return verify_email_change(state, email, code, res);
    const auto user = find_user_by_email(state, email);
    if (!user || !consume_code(state, email, kinds, code)) {
        reply_auth_error(res, 403, "otp_expired", "Token has expired or is invalid");
        return;
    }
    const std::string id = (*user)["id"].get<std::string>();
    const std::string now = state.timestamp();
    state.store.query("UPDATE users SET email_confirmed_at = COALESCE(email_confirmed_at, ?) WHERE id = ?", {now, id});
    reply_json(res, 200, issue_session(state, *find_user_by_id(state, id), type == "recovery" ? "recovery" : "otp"));
}

void signup(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    auto body = object_body(req, res);
    if (!body) return;
    const std::string email = normalise_email(text_member(*body, "email"));
    const std::string password = text_member(*body, "password");
    if (!plausible_email(email)) return refuse_bad_email(res);
    if (weak_password(password, res)) return;
    const json metadata = body->contains("data") && (*body)["data"].is_object() ? (*body)["data"] : json::object();
    auto user = find_user_by_email(state, email);
    const bool confirm = state.config.confirm_signup;
    if (user && !(*user)["email_confirmed_at"].is_null()) {
        if (confirm) {
            // With confirmations on, the service does not tell that the address is taken: it
            // answers an obfuscated user (a made-up id) and changes nothing.
            json obfuscated = user_object(state, *user);
            obfuscated["id"] = make_uuid_v4();
            obfuscated["user_metadata"] = json::object();
            obfuscated.erase("factors");
            reply_json(res, 200, obfuscated);
            return;
        }
        reply_auth_error(res, 422, "user_already_exists", "User already registered");
        return;
    }
    if (user) {
        // An address that asked for a code but never confirmed it: the sign-up takes it over.
        const std::string id = (*user)["id"].get<std::string>();
        set_password(state, id, password);
        state.store.query("UPDATE users SET user_metadata = ?, email_confirmed_at = ? WHERE id = ?",
                          {metadata.dump(), confirm ? json() : json(state.timestamp()), id});
        user = find_user_by_id(state, id);
    } else {
        user = create_user(state, email, password, metadata, !confirm);
    }
    if (confirm) {
        if (auto refused = mail_refusal(state, email, "signup")) return reply_refusal(res, *refused);
        send_code(state, email, "signup", "Confirma tu registro");
        reply_json(res, 200, user_object(state, *user));
        return;
    }
    reply_json(res, 200, issue_session(state, *user, "password"));
}

void get_user(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto context = require_user(state, req, res);
    if (context) reply_json(res, 200, user_object(state, context->user));
}

void put_user(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto context = require_user(state, req, res);
    if (!context) return;
    auto body = object_body(req, res);
    if (!body) return;
    const json& user = context->user;
    const std::string id = context->user_id;
    // The service refuses a new e-mail or password to a session that has not passed the
    // account's verified factor; metadata, and the address it already has, may still be sent.
    const bool changes_email = body->contains("email") &&
                               normalise_email(text_member(*body, "email")) != user["email"].get<std::string>();
    if ((changes_email || body->contains("password")) && below_account_assurance(state, *context)) {
        reply_auth_error(res, 401, "insufficient_aal",
                         "AAL2 session is required to update email or password when MFA is enabled.");
        return;
    }
    // Check everything before changing anything, so a refused update leaves the account as it was.
    std::string new_email;
    if (body->contains("email")) {
        new_email = normalise_email(text_member(*body, "email"));
        if (!plausible_email(new_email)) return refuse_bad_email(res);
        if (new_email == user["email"].get<std::string>()) new_email.clear();
        else if (find_user_by_email(state, new_email)) {
            reply_auth_error(res, 422, "email_exists", "A user with this email address has already been registered");
            return;
        }
    }
    const bool has_password = body->contains("password");
    const std::string password = text_member(*body, "password");
    if (has_password) {
        if (weak_password(password, res)) return;
        if (password_matches(user, password)) {
            reply_auth_error(res, 422, "same_password", "New password should be different from the old password.");
            return;
        }
    }
    if (!new_email.empty()) {
        if (auto refused = start_email_change(state, user, new_email)) return reply_refusal(res, *refused);
    }
    if (body->contains("data") && (*body)["data"].is_object()) {
        json metadata = json::parse(user["user_metadata"].get<std::string>());
        for (const auto& [key, value] : (*body)["data"].items()) metadata[key] = value;
        state.store.query("UPDATE users SET user_metadata = ?, updated_at = ? WHERE id = ?",
                          {metadata.dump(), state.timestamp(), id});
    }
    if (has_password) set_password(state, id, password);
    reply_json(res, 200, user_object(state, *find_user_by_id(state, id)));
}

void logout(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto context = require_user(state, req, res);
    if (!context) return;
    const std::string scope = query_value(decode_query(raw_query(req)), "scope").value_or("global");
    if (scope == "local") {
        revoke_session(state, context->session_id);
    } else if (scope == "others") {
        state.store.query("UPDATE sessions SET revoked = 1 WHERE user_id = ? AND id <> ?",
                          {context->user_id, context->session_id});
    } else {
        revoke_sessions_of_user(state, context->user_id);
    }
    reply_empty(res, 204);
}

}  // namespace

void add_auth_routes(Router& router) {
    router.add("POST", "/auth/v1/token", token);
    router.add("POST", "/auth/v1/otp", otp);
    router.add("POST", "/auth/v1/recover", recover);
    router.add("POST", "/auth/v1/verify", verify);
    router.add("POST", "/auth/v1/signup", signup);
    router.add("GET", "/auth/v1/user", get_user);
    router.add("PUT", "/auth/v1/user", put_user);
    router.add("POST", "/auth/v1/logout", logout);
}

}  // namespace tolvarium::standins
