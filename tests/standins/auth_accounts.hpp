#pragma once
// Accounts, sessions and tokens of the stand-in account API, and the mailbox its codes go to.
//
// Every function here expects the caller to hold `ServiceState::mutex`.

#include "service_state.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace tolvarium::standins {

// The account behind a valid bearer token.
struct AuthContext {
    std::string user_id;
    std::string session_id;
    std::string aal;  // "aal1", or "aal2" after a second factor
    nlohmann::json user;  // the users row
};

// Why a bearer token was refused: the status and the account API's error code and message.
struct AuthRefusal {
    int status;
    std::string error_code;
    std::string message;
};

std::optional<nlohmann::json> find_user_by_email(ServiceState& state, const std::string& email);
std::optional<nlohmann::json> find_user_by_id(ServiceState& state, const std::string& id);

// Creates an account (the e-mail normalised); `password` empty means none (code sign-in only).
nlohmann::json create_user(ServiceState& state, const std::string& email, const std::string& password,
                           const nlohmann::json& user_metadata, bool confirmed,
                           const std::string& provider = "email");
void set_password(ServiceState& state, const std::string& user_id, const std::string& password);
bool password_matches(const nlohmann::json& user, const std::string& password);

// The account as the account API answers it (with `factors` only when it has some).
nlohmann::json user_object(ServiceState& state, const nlohmann::json& user);

// Opens a session and answers the grant reply {access_token, token_type, expires_in,
// expires_at, refresh_token, user}.
nlohmann::json issue_session(ServiceState& state, const nlohmann::json& user, const std::string& amr);
// A grant reply for an existing session: a new access token and the given refresh token.
nlohmann::json session_reply(ServiceState& state, const std::string& session_id,
                             const std::string& refresh_token);
// A new refresh token of the session.
std::string new_refresh_token(ServiceState& state, const std::string& session_id, const std::string& parent = "");
// Retires every live refresh token of the session (used now) and issues its successor, whose
// parent is the newest retired one: a verification or a refresh swaps the token.
std::string swap_refresh_token(ServiceState& state, const std::string& session_id);
// Ends every session of the account (sign-out, reuse of a refresh token).
void revoke_sessions_of_user(ServiceState& state, const std::string& user_id);
void revoke_session(ServiceState& state, const std::string& session_id);

// Checks a bearer token as the account API does: signature, expiry and a live session.
std::expected<AuthContext, AuthRefusal> authenticate_bearer(ServiceState& state, const std::string& token);
// Why the table API refused a token: its error code ("PGRST301", "PGRST303") and message.
struct DataRefusal {
    std::string code;
    std::string message;
};
// The same check for the table API and the other services: signature and expiry only (they
// never see sessions). Answers the account id ("sub"), or "" for the anonymous key or no token.
std::expected<std::string, DataRefusal> authenticate_for_data(ServiceState& state, const std::string& token);
// The same check, answering the claims the table API hands to the database for the request:
// the verified JWT's payload, {"role":"anon"} without a token, and for an opaque token the
// claims its session stands for.
std::expected<nlohmann::json, DataRefusal> claims_for_data(ServiceState& state, const std::string& token);
// The account id of such claims, or "" for the anonymous key.
std::string account_of(const nlohmann::json& claims);

// Whether the account has a verified second factor, and so needs an aal2 session for what the
// account API guards (enrolling another factor, a new e-mail or password).
bool has_verified_factor(ServiceState& state, const std::string& user_id);
// A session below what its account needs: aal1 while the account has a verified factor.
bool below_account_assurance(ServiceState& state, const AuthContext& context);

// authenticate_bearer on the request's Authorization header; a refusal is written to `res`.
std::optional<AuthContext> require_user(ServiceState& state, const httplib::Request& req, httplib::Response& res);

// Whether a message of `kind` may be mailed to the address now (mail_send_limits.hpp, with the
// configured interval and hourly bound); the refusal as the service answers it: 429
// over_email_send_rate_limit.
std::optional<AuthRefusal> mail_refusal(ServiceState& state, const std::string& email, const std::string& kind);
// Draws a 6-digit code, stores it for (email, `code_kind`, or `kind` when empty) and puts it in the
// mailbox as `kind`; counts the message against the address's limits. The caller has asked
// mail_refusal first.
std::string send_code(ServiceState& state, const std::string& email, const std::string& kind,
                      const std::string& subject, const std::string& code_kind = "");
// Consumes a valid unused code of one of `kinds` for the address; true when one matched.
bool consume_code(ServiceState& state, const std::string& email, const std::vector<std::string>& kinds,
                  const std::string& code);
// Puts a message without a code (an invitation link) in the mailbox.
void send_link(ServiceState& state, const std::string& email, const std::string& kind,
               const std::string& subject, const std::string& link);
// The mailbox of an address, oldest first: [{kind, code, link, subject, sent_at}].
nlohmann::json mailbox_of(ServiceState& state, const std::string& email);

}  // namespace tolvarium::standins
