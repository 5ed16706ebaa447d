#include "auth_accounts.hpp"

#include "http_reply.hpp"
#include "jwt.hpp"
#include "support/uuid.hpp"

#include <algorithm>

namespace tolvarium::standins {

namespace {

std::string password_digest(const std::string& salt, const std::string& password) {
    return to_hex(sha256(salt + password));
}

std::string access_token_for(ServiceState& state, const nlohmann::json& user, const nlohmann::json& session) {
    const std::int64_t now = ServiceState::unix_now();
    const std::int64_t exp = now + state.config.token_lifetime_seconds;
    if (state.config.token_format == "opaque") {
        const std::string token = "opaque-" + base64url_encode(random_bytes(32));
        state.store.query("INSERT INTO opaque_tokens(token, session_id, expires_at) VALUES (?, ?, ?)",
                          {token, session["id"], exp});
        return token;
    }
    const std::string provider = user["provider"].get<std::string>();
    nlohmann::json claims = {
        {"aud", "authenticated"},
        {"exp", exp},
        {"iat", now},
        {"iss", state.base_url + "/auth/v1"},
        {"sub", user["id"]},
        {"email", user["email"]},
        {"phone", ""},
        {"app_metadata", {{"provider", provider}, {"providers", {provider}}}},
        {"user_metadata", nlohmann::json::parse(user["user_metadata"].get<std::string>())},
        {"role", "authenticated"},
        {"aal", session["aal"]},
        {"amr", {{{"method", session["amr"]}, {"timestamp", now}}}},
        {"session_id", session["id"]},
        {"is_anonymous", false}};
    return sign_jwt(claims, state.jwt_secret);
}

std::optional<nlohmann::json> first_row(std::vector<nlohmann::json> rows) {
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

}  // namespace

std::optional<nlohmann::json> find_user_by_email(ServiceState& state, const std::string& email) {
    return first_row(state.store.query("SELECT * FROM users WHERE email = ?", {normalise_email(email)}));
}

std::optional<nlohmann::json> find_user_by_id(ServiceState& state, const std::string& id) {
    return first_row(state.store.query("SELECT * FROM users WHERE id = ?", {id}));
}

nlohmann::json create_user(ServiceState& state, const std::string& email, const std::string& password,
                           const nlohmann::json& user_metadata, bool confirmed, const std::string& provider) {
    const std::string id = make_uuid_v4();
    const std::string now = state.timestamp();
    const nlohmann::json metadata = user_metadata.is_object() ? user_metadata : nlohmann::json::object();
    state.store.query(
        "INSERT INTO users(id, email, user_metadata, provider, email_confirmed_at, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {id, normalise_email(email), metadata.dump(), provider,
         confirmed ? nlohmann::json(now) : nlohmann::json(), now, now});
    if (!password.empty()) set_password(state, id, password);
    return *find_user_by_id(state, id);
}

void set_password(ServiceState& state, const std::string& user_id, const std::string& password) {
    const std::string salt = to_hex(random_bytes(16));
    state.store.query("UPDATE users SET password_salt = ?, password_hash = ?, updated_at = ? WHERE id = ?",
                      {salt, password_digest(salt, password), state.timestamp(), user_id});
}

bool password_matches(const nlohmann::json& user, const std::string& password) {
    if (!user["password_hash"].is_string() || !user["password_salt"].is_string()) return false;
    return constant_time_equal(password_digest(user["password_salt"].get<std::string>(), password),
                               user["password_hash"].get<std::string>());
}

nlohmann::json user_object(ServiceState& state, const nlohmann::json& user) {
    const std::string provider = user["provider"].get<std::string>();
    nlohmann::json out = {
        {"id", user["id"]},
        {"aud", "authenticated"},
        {"role", "authenticated"},
        {"email", user["email"]},
        {"email_confirmed_at", user["email_confirmed_at"]},
        {"confirmed_at", user["email_confirmed_at"]},
        {"phone", ""},
        {"last_sign_in_at", user["last_sign_in_at"]},
        {"app_metadata", {{"provider", provider}, {"providers", {provider}}}},
        {"user_metadata", nlohmann::json::parse(user["user_metadata"].get<std::string>())},
        {"identities", nlohmann::json::array()},
        {"created_at", user["created_at"]},
        {"updated_at", user["updated_at"]},
        {"is_anonymous", false}};
    if (user["new_email"].is_string()) out["new_email"] = user["new_email"];
    const auto factors = state.store.query(
        "SELECT id, friendly_name, factor_type, status, created_at, updated_at FROM factors "
        "WHERE user_id = ? ORDER BY created_at, id",
        {user["id"]});
    if (!factors.empty()) out["factors"] = factors;
    return out;
}

std::string new_refresh_token(ServiceState& state, const std::string& session_id, const std::string& parent) {
    const std::string token = base64url_encode(random_bytes(16));
    state.store.query("INSERT INTO refresh_tokens(token, session_id, parent, created_at) VALUES (?, ?, ?, ?)",
                      {token, session_id, parent.empty() ? nlohmann::json() : nlohmann::json(parent), state.timestamp()});
    return token;
}

std::string swap_refresh_token(ServiceState& state, const std::string& session_id) {
    const auto live = state.store.query(
        "SELECT token FROM refresh_tokens WHERE session_id = ? AND used = 0 ORDER BY created_at DESC, token", {session_id});
    state.store.query("UPDATE refresh_tokens SET used = 1, used_at = ? WHERE session_id = ? AND used = 0",
                      {ServiceState::unix_now(), session_id});
    return new_refresh_token(state, session_id, live.empty() ? std::string() : live[0]["token"].get<std::string>());
}

nlohmann::json session_reply(ServiceState& state, const std::string& session_id, const std::string& refresh_token) {
    const auto session = *first_row(state.store.query("SELECT * FROM sessions WHERE id = ?", {session_id}));
    auto user = *find_user_by_id(state, session["user_id"].get<std::string>());
    const std::int64_t now = ServiceState::unix_now();
    return {{"access_token", access_token_for(state, user, session)},
            {"token_type", "bearer"},
            {"expires_in", state.config.token_lifetime_seconds},
            {"expires_at", now + state.config.token_lifetime_seconds},
            {"refresh_token", refresh_token},
            {"user", user_object(state, user)}};
}

nlohmann::json issue_session(ServiceState& state, const nlohmann::json& user, const std::string& amr) {
    const std::string session_id = make_uuid_v4();
    state.store.query("INSERT INTO sessions(id, user_id, aal, amr, created_at) VALUES (?, ?, 'aal1', ?, ?)",
                      {session_id, user["id"], amr, state.timestamp()});
    state.store.query("UPDATE users SET last_sign_in_at = ? WHERE id = ?", {state.timestamp(), user["id"]});
    return session_reply(state, session_id, new_refresh_token(state, session_id));
}

void revoke_session(ServiceState& state, const std::string& session_id) {
    state.store.query("UPDATE sessions SET revoked = 1 WHERE id = ?", {session_id});
}

void revoke_sessions_of_user(ServiceState& state, const std::string& user_id) {
    state.store.query("UPDATE sessions SET revoked = 1 WHERE user_id = ?", {user_id});
}

namespace {

struct TokenClaims {
    std::string user_id;
    std::string session_id;
    bool anonymous = false;
    nlohmann::json payload;  // what the token says, as the table API hands it to the database
};

// Shared by both checks: reads a JWT or an opaque token; the refusal carries the reason.
std::expected<TokenClaims, std::string> read_token(ServiceState& state, const std::string& token,
                                                   bool& expired) {
    expired = false;
    const std::int64_t now = ServiceState::unix_now();
    if (token.rfind("opaque-", 0) == 0) {
        const auto row = first_row(state.store.query(
            "SELECT o.expires_at, s.user_id, s.id AS session_id, s.aal FROM opaque_tokens o "
            "JOIN sessions s ON s.id = o.session_id WHERE o.token = ?",
            {token}));
        if (!row) return std::unexpected("token is malformed");
        if ((*row)["expires_at"].get<std::int64_t>() <= now) {
            expired = true;
            return std::unexpected("token has invalid claims: token is expired");
        }
        const std::string user_id = (*row)["user_id"].get<std::string>();
        const std::string session_id = (*row)["session_id"].get<std::string>();
        // An opaque token stands for the claims its session would have put in a JWT.
        return TokenClaims{user_id, session_id, false,
                           {{"aud", "authenticated"}, {"exp", (*row)["expires_at"]}, {"role", "authenticated"},
                            {"session_id", session_id}, {"sub", user_id}, {"aal", (*row)["aal"]}}};
    }
    auto claims = verify_jwt(token, state.jwt_secret);
    if (!claims) return std::unexpected(claims.error());
    if (!(*claims)["exp"].is_number_integer() || (*claims)["exp"].get<std::int64_t>() <= now) {
        expired = true;
        return std::unexpected("token has invalid claims: token is expired");
    }
    if (claims->value("role", "") == "anon") return TokenClaims{{}, {}, true, *claims};
    if (!(*claims)["sub"].is_string() || !(*claims)["session_id"].is_string()) {
        return std::unexpected("token has invalid claims: missing sub claim");
    }
    return TokenClaims{(*claims)["sub"].get<std::string>(), (*claims)["session_id"].get<std::string>(), false, *claims};
}

}  // namespace

std::expected<AuthContext, AuthRefusal> authenticate_bearer(ServiceState& state, const std::string& token) {
    if (token.empty()) return std::unexpected(AuthRefusal{401, "no_authorization", "This endpoint requires a Bearer token"});
    bool expired = false;
    auto claims = read_token(state, token, expired);
    if (!claims) {
        return std::unexpected(AuthRefusal{403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + claims.error()});
    }
    if (claims->anonymous) return std::unexpected(AuthRefusal{403, "bad_jwt", "invalid claim: missing sub claim"});
    const auto session = first_row(state.store.query("SELECT * FROM sessions WHERE id = ?", {claims->session_id}));
    if (!session || (*session)["revoked"].get<int>() != 0) {
        return std::unexpected(AuthRefusal{403, "session_not_found", "Session from session_id claim in JWT does not exist"});
    }
    const auto user = find_user_by_id(state, claims->user_id);
    if (!user) return std::unexpected(AuthRefusal{403, "user_not_found", "User from sub claim in JWT does not exist"});
    return AuthContext{claims->user_id, claims->session_id, (*session)["aal"].get<std::string>(), *user};
}

bool has_verified_factor(ServiceState& state, const std::string& user_id) {
    return !state.store.query("SELECT id FROM factors WHERE user_id = ? AND status = 'verified'", {user_id}).empty();
}

bool below_account_assurance(ServiceState& state, const AuthContext& context) {
    return context.aal != "aal2" && has_verified_factor(state, context.user_id);
}

std::expected<nlohmann::json, DataRefusal> claims_for_data(ServiceState& state, const std::string& token) {
    if (token.empty()) return nlohmann::json{{"role", "anon"}};
    bool expired = false;
    auto claims = read_token(state, token, expired);
    if (!claims) {
        if (expired) return std::unexpected(DataRefusal{"PGRST303", "JWT expired"});
        return std::unexpected(DataRefusal{"PGRST301", "JWSError (JWSInvalidSignature)"});
    }
    return claims->payload;
}

std::expected<std::string, DataRefusal> authenticate_for_data(ServiceState& state, const std::string& token) {
    auto claims = claims_for_data(state, token);
    if (!claims) return std::unexpected(claims.error());
    return account_of(*claims);
}

std::string account_of(const nlohmann::json& claims) {
    if (claims.value("role", "") == "anon" || !claims.value("sub", nlohmann::json()).is_string()) return {};
    return claims["sub"].get<std::string>();
}

std::optional<AuthContext> require_user(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    auto context = authenticate_bearer(state, bearer_token(req));
    if (!context) {
        reply_auth_error(res, context.error().status, context.error().error_code, context.error().message);
        return std::nullopt;
    }
    return *context;
}

std::optional<AuthRefusal> mail_refusal(ServiceState& state, const std::string& email, const std::string& kind) {
    const auto refused =
        state.mail_limits.check(normalise_email(email), kind, std::chrono::seconds(state.config.mail_send_interval_seconds),
                                state.config.mail_sends_per_hour, MailSendLimits::Clock::now());
    if (!refused) return std::nullopt;
    if (refused->hourly) return AuthRefusal{429, "over_email_send_rate_limit", "Email rate limit exceeded"};
    return AuthRefusal{429, "over_email_send_rate_limit",
                       "For security purposes, you can only request this after " + std::to_string(refused->seconds_left) +
                           " seconds."};
}

std::string send_code(ServiceState& state, const std::string& email, const std::string& kind,
                      const std::string& subject, const std::string& code_kind) {
    const std::string code = random_digits(6);
    const std::string address = normalise_email(email);
    state.store.query("INSERT INTO otp_codes(email, kind, code, expires_at) VALUES (?, ?, ?, ?)",
                      {address, code_kind.empty() ? kind : code_kind, code,
                       ServiceState::unix_now() + state.config.otp_lifetime_seconds});
    if (kind != "sms") state.mail_limits.record(address, kind, MailSendLimits::Clock::now());
    state.store.query("INSERT INTO mailbox(email, kind, code, subject, sent_at) VALUES (?, ?, ?, ?, ?)",
                      {address, kind, code, subject, state.timestamp()});
    return code;
}

bool consume_code(ServiceState& state, const std::string& email, const std::vector<std::string>& kinds,
                  const std::string& code) {
    const auto rows = state.store.query(
        "SELECT id, kind, code FROM otp_codes WHERE email = ? AND used = 0 AND expires_at > ? ORDER BY id DESC",
        {normalise_email(email), ServiceState::unix_now()});
    for (const auto& row : rows) {
        const bool kind_ok = std::find(kinds.begin(), kinds.end(), row["kind"].get<std::string>()) != kinds.end();
        if (kind_ok && constant_time_equal(row["code"].get<std::string>(), code)) {
            // A code is good once; the other codes of the same kind stay valid until they expire.
            state.store.query("UPDATE otp_codes SET used = 1 WHERE id = ?", {row["id"]});
            return true;
        }
    }
    return false;
}

void send_link(ServiceState& state, const std::string& email, const std::string& kind,
               const std::string& subject, const std::string& link) {
    state.store.query("INSERT INTO mailbox(email, kind, link, subject, sent_at) VALUES (?, ?, ?, ?, ?)",
                      {normalise_email(email), kind, link, subject, state.timestamp()});
}

nlohmann::json mailbox_of(ServiceState& state, const std::string& email) {
    return state.store.query("SELECT kind, code, link, subject, sent_at FROM mailbox WHERE email = ? ORDER BY id",
                             {normalise_email(email)});
}

}  // namespace tolvarium::standins
