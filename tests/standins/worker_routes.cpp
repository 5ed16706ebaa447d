// The worker under /worker: telemetry, recovery-fetch, discord-oauth-start (with the linking page
// it points to) and send-team-invite (into the mailbox).

#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "router.hpp"
#include "support/uuid.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

// The account behind the bearer token, or "" after writing the refusal.
std::string worker_user(ServiceState& state, const httplib::Request& req, httplib::Response& res) {
    const auto uid = authenticate_for_data(state, bearer_token(req));
    if (!uid || uid->empty()) {
        reply_json(res, 401, {{"error", "No autorizado"}});
        return {};
    }
    return *uid;
}

void telemetry(ServiceState&, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = json_body(req);
    if (!body || !body->is_object()) return reply_json(res, 400, {{"error", "JSON inválido"}});
    reply_json(res, 200, {{"ok", true}});
}

// Serves no record by address: the profile's old copy cannot tell which of its codes were spent,
// and the account's codes are handed out only by spending them (spend_recovery_code).
void recovery_fetch(ServiceState&, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto body = json_body(req);
    if (!body || !body->is_object() || !body->value("email", json()).is_string()) {
        return reply_json(res, 400, {{"error", "Falta el email"}});
    }
    reply_json(res, 200, {{"wraps", json::array()}});
}

void discord_start(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const std::string uid = worker_user(state, req, res);
    if (uid.empty()) return;
    const std::string link_state = make_uuid_v4();
    state.discord_states[link_state] = uid;
    reply_json(res, 200, {{"url", state.base_url + "/worker/discord-link?state=" + link_state}});
}

void discord_link(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const std::string link_state = query_value(decode_query(raw_query(req)), "state").value_or("");
    const auto it = state.discord_states.find(link_state);
    if (it == state.discord_states.end()) {
        res.status = 400;
        res.set_content("Enlace de vinculación no válido.", "text/plain; charset=utf-8");
        return;
    }
    const std::string uid = it->second;
    state.discord_states.erase(it);
    // The linking service writes the link with its own rights; one link per account.
    state.store.query(
        "INSERT INTO public.discord_links(user_id, discord_user_id, discord_username) VALUES (?, ?, 'usuario_prueba') "
        "ON CONFLICT (user_id) DO UPDATE SET discord_user_id = EXCLUDED.discord_user_id, "
        "discord_username = EXCLUDED.discord_username, created_at = now()",
        {uid, "1" + random_digits(17)});
    res.status = 200;
    res.set_content("<!doctype html><html lang=\"es\"><body><p>Cuenta de Discord vinculada. Ya puedes cerrar esta ventana.</p></body></html>",
                    "text/html; charset=utf-8");
}

void send_team_invite(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const std::string uid = worker_user(state, req, res);
    if (uid.empty()) return;
    const auto body = json_body(req);
    if (!body || !body->is_object() || !body->value("token", json()).is_string() ||
        !body->value("invitee_email", json()).is_string() || !body->value("category_name", json()).is_string()) {
        return reply_json(res, 400, {{"error", "Faltan campos"}});
    }
    send_link(state, (*body)["invitee_email"].get<std::string>(), "team_invite",
              "Invitación a " + (*body)["category_name"].get<std::string>(),
              state.base_url + "/worker/invite?token=" + percent_encode((*body)["token"].get<std::string>()));
    reply_json(res, 200, {{"ok", true}});
}

}  // namespace

void add_worker_routes(Router& router) {
    router.add("POST", "/worker/telemetry", telemetry);
    router.add("POST", "/worker/recovery-fetch", recovery_fetch);
    router.add("POST", "/worker/discord-oauth-start", discord_start);
    router.add("GET", "/worker/discord-link", discord_link);
    router.add("POST", "/worker/send-team-invite", send_team_invite);
}

}  // namespace tolvarium::standins
