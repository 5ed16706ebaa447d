#include "auth_email_change.hpp"

#include "http_reply.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

constexpr const char* kSingleConfirmation =
    "Confirmation link accepted. Please proceed to confirm link sent to the other email";
// Codes sent to the current address are kept apart from the new address's, so that each only
// confirms its own side.
constexpr const char* kCurrentSideCode = "email_change_current";

struct PendingSide {
    json user;
    std::string side;  // "new" or "current"
};

std::optional<PendingSide> pending_change_of(ServiceState& state, const std::string& email) {
    const auto moving_to = state.store.query("SELECT * FROM users WHERE new_email = ?", {email});
    if (!moving_to.empty()) return PendingSide{moving_to[0], "new"};
    if (!state.config.secure_email_change) return std::nullopt;
    const auto moving_from = state.store.query("SELECT * FROM users WHERE email = ? AND new_email IS NOT NULL", {email});
    if (!moving_from.empty()) return PendingSide{moving_from[0], "current"};
    return std::nullopt;
}

}  // namespace

std::optional<AuthRefusal> start_email_change(ServiceState& state, const json& user, const std::string& new_email) {
    const std::string current = user["email"].get<std::string>();
    const bool both = state.config.secure_email_change;
    // Checked for both addresses before anything is sent, so a refusal leaves the account as it was.
    if (auto refused = mail_refusal(state, new_email, "email_change")) return refused;
    if (both) {
        if (auto refused = mail_refusal(state, current, "email_change")) return refused;
    }
    const std::string id = user["id"].get<std::string>();
    if (user["new_email"].is_string()) {
        state.store.query("UPDATE otp_codes SET used = 1 WHERE used = 0 AND ((email = ? AND kind = 'email_change') OR "
                          "(email = ? AND kind = ?))",
                          {user["new_email"], current, kCurrentSideCode});
    }
    state.store.query("UPDATE users SET new_email = ?, email_change_confirmed = NULL, updated_at = ? WHERE id = ?",
                      {new_email, state.timestamp(), id});
    send_code(state, new_email, "email_change", "Confirma tu nuevo email");
    if (both) send_code(state, current, "email_change", "Confirma el cambio de tu email", kCurrentSideCode);
    return std::nullopt;
}

void verify_email_change(ServiceState& state, const std::string& email, const std::string& code, httplib::Response& res) {
    const auto pending = pending_change_of(state, email);
    if (!pending || !consume_code(state, email, {pending->side == "new" ? "email_change" : kCurrentSideCode}, code)) {
        reply_auth_error(res, 403, "otp_expired", "Token has expired or is invalid");
        return;
    }
    const std::string id = pending->user["id"].get<std::string>();
    const json& confirmed = pending->user["email_change_confirmed"];
    const bool other_side_done = confirmed.is_string() && confirmed.get<std::string>() != pending->side;
    if (state.config.secure_email_change && !other_side_done) {
        state.store.query("UPDATE users SET email_change_confirmed = ?, updated_at = ? WHERE id = ?",
                          {pending->side, state.timestamp(), id});
        reply_json(res, 200, {{"msg", kSingleConfirmation}, {"code", 200}});
        return;
    }
    const std::string now = state.timestamp();
    state.store.query("UPDATE users SET email = new_email, new_email = NULL, email_change_confirmed = NULL, "
                      "email_confirmed_at = COALESCE(email_confirmed_at, ?), updated_at = ? WHERE id = ?",
                      {now, now, id});
    reply_json(res, 200, issue_session(state, *find_user_by_id(state, id), "otp"));
}

}  // namespace tolvarium::standins
