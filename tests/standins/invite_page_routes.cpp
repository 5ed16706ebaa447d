// The invitation page that a mailed team invitation links to: GET /worker/invite?token={token}.
// It does what the service's own page does, as a plain client of the backend: it shows the team
// and the invited address (team_invitation_preview, with the anonymous key the page carries, as
// any public page would), signs its visitor in with a code e-mailed to the account (the account
// API's /otp and /verify; the code lands in the mailbox), and accepts with the session's token
// through the backend's accept_team_invitation, which decides whether the invitation still holds.
// An account with a verified second factor is asked for its code after the mailed one, since the
// backend accepts only a session that passed it.
// Every text from the backend is placed as text, never as markup.

#include "http_reply.hpp"
#include "router.hpp"
#include "service_state.hpp"

namespace tolvarium::standins {

namespace {

constexpr std::string_view kInvitePageHead = R"html(<!doctype html>
<html lang="es"><head><meta charset="utf-8"><title>Tolvarium · Invitación a un equipo</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>
body{font-family:system-ui,sans-serif;background:#24273a;color:#cad3f5;max-width:28rem;margin:3rem auto;padding:0 1rem}
input,button{font:inherit;padding:.4rem .6rem;border-radius:.4rem;border:1px solid #494d64}
input{background:#1e2030;color:#cad3f5;width:100%;box-sizing:border-box;margin:.3rem 0 .8rem}
button{background:#c6a0f6;color:#24273a;font-weight:600;cursor:pointer}
#status{min-height:1.5rem}
</style>
<meta name="apikey" content=")html";

constexpr std::string_view kInvitePageBody = R"html(">
</head>
<body>
<h1 id="team">Invitación a un equipo</h1>
<p id="address"></p>
<form id="ask" hidden>
  <label>Tu e-mail <input name="email" type="email" autocomplete="email" required></label>
  <button type="submit">Enviarme un código</button>
</form>
<form id="accept" hidden>
  <label>Código recibido por e-mail <input name="code" inputmode="numeric" autocomplete="one-time-code" required></label>
  <button type="submit">Aceptar invitación</button>
</form>
<form id="factor" hidden>
  <label>Código de tu aplicación de autenticación <input name="factor" inputmode="numeric" autocomplete="one-time-code" required></label>
  <button type="submit">Verificar y aceptar</button>
</form>
<p id="status" role="status"></p>
<script>
(() => {
  const key = document.querySelector('meta[name="apikey"]').content;
  const token = new URLSearchParams(location.search).get("token") || "";
  const $ = (id) => document.getElementById(id);
  const say = (text) => { $("status").textContent = text; };
  let teamName = "";
  const call = async (path, body, bearer) => {
    const headers = {"Content-Type": "application/json", apikey: key};
    if (bearer) headers.Authorization = "Bearer " + bearer;
    const reply = await fetch(path, {method: "POST", headers, body: JSON.stringify(body)});
    const text = await reply.text();
    let value = null;
    try { value = text ? JSON.parse(text) : null; } catch (e) { value = null; }
    return {ok: reply.ok, status: reply.status, value};
  };
  const problem = (value, fallback) =>
    (value && (value.message || value.msg || value.error_description || value.error)) || fallback;

  (async () => {
    const preview = await call("/rest/v1/rpc/team_invitation_preview", {p_token: token});
    if (!preview.ok || !preview.value) return say("Esta invitación no existe.");
    teamName = preview.value.category_name || "";
    $("team").textContent = "Invitación a «" + teamName + "»";
    $("address").textContent = "Para " + preview.value.invitee_email;
    if (!preview.value.acceptable) return say("Esta invitación ya no se puede aceptar: pide una nueva.");
    $("ask").elements.email.value = preview.value.invitee_email;
    $("ask").hidden = false;
  })().catch((e) => say("No se pudo abrir la invitación: " + e));

  $("ask").addEventListener("submit", async (event) => {
    event.preventDefault();
    const email = $("ask").elements.email.value.trim();
    const sent = await call("/auth/v1/otp", {email, create_user: false});
    if (!sent.ok) {
      return say(sent.status === 422 ? "No hay ninguna cuenta con esa dirección: créala antes en Tolvarium."
                                     : problem(sent.value, "No se pudo enviar el código."));
    }
    $("accept").hidden = false;
    say("Te hemos enviado un código a " + email + ".");
  });

  $("accept").addEventListener("submit", async (event) => {
    event.preventDefault();
    const email = $("ask").elements.email.value.trim();
    const code = $("accept").elements.code.value.trim();
    const session = await call("/auth/v1/verify", {type: "email", email, token: code});
    if (!session.ok || !session.value || !session.value.access_token) return say("El código no es válido o ha caducado.");
    firstStep = session.value.access_token;
    // An account with a verified second factor joins only with a session that passed it.
    const user = await fetch("/auth/v1/user", {headers: {apikey: key, Authorization: "Bearer " + firstStep}});
    const account = user.ok ? await user.json() : null;
    const verified = ((account && account.factors) || []).find((f) => f.status === "verified");
    if (verified) {
      factorId = verified.id;
      $("accept").hidden = true;
      $("factor").hidden = false;
      return say("Tu cuenta tiene segundo factor: introduce el código de tu aplicación de autenticación.");
    }
    await accept(firstStep);
  });

  let firstStep = "";
  let factorId = "";
  const accept = async (bearer) => {
    const accepted = await call("/rest/v1/rpc/accept_team_invitation", {p_token: token}, bearer);
    if (!accepted.ok) return say(problem(accepted.value, "No se pudo aceptar la invitación."));
    $("ask").hidden = true;
    $("accept").hidden = true;
    $("factor").hidden = true;
    document.body.dataset.accepted = "true";
    say("Te has unido a «" + teamName + "». Ya puedes abrirlo en Tolvarium.");
  };

  $("factor").addEventListener("submit", async (event) => {
    event.preventDefault();
    const code = $("factor").elements.factor.value.replace(/\s/g, "");
    const challenge = await call("/auth/v1/factors/" + encodeURIComponent(factorId) + "/challenge", {}, firstStep);
    if (!challenge.ok || !challenge.value) return say(problem(challenge.value, "No se pudo verificar el segundo factor."));
    const raised = await call("/auth/v1/factors/" + encodeURIComponent(factorId) + "/verify",
                              {challenge_id: challenge.value.id, code}, firstStep);
    if (!raised.ok || !raised.value || !raised.value.access_token) return say(problem(raised.value, "El código no es válido."));
    await accept(raised.value.access_token);
  });
})();
</script>
</body></html>
)html";

// The anonymous key goes into an attribute: it is Base64url text, but it is escaped anyway.
std::string attribute_text(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

void invite_page(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures&) {
    std::string page(kInvitePageHead);
    page += attribute_text(state.anon_key);
    page += kInvitePageBody;
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(page, "text/html; charset=utf-8");
}

}  // namespace

void add_invite_page_routes(Router& router) { router.add("GET", "/worker/invite", invite_page); }

}  // namespace tolvarium::standins
